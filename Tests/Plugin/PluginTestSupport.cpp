/*
 * Implements the fixture that runs the extension against a fake host, plus helpers for JSON,
 * embedded resources and temporary files. Restart closes the previous scenario, creates a host and
 * points logging at it; Initialize and the request helpers then act on that host. The readers at
 * the end filter the host's recorded calls into plain string vectors. The extension's state is
 * process-wide, so a scenario must be closed before its host is destroyed and another takes over.
 */
#include "PluginTestSupport.h"

#include <PluginLifecycle.h>
#include <PluginState.h>

#include <EmbeddedResources.h>
#include <Logging.h>
#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>

#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace LumoraTesting
{
  // Throws on malformed text, so that a typing error in a fixture is not mistaken for a failure of
  // the tested code.
  Json::Value ParseJson(const std::string& text)
  {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    {
      throw std::runtime_error("Test fixture is not JSON: " + errors + "\n" + text);
    }
    return value;
  }

  // Takes a plain integer, which keeps the embedded resource header out of the shared test header.
  std::string ReadEmbeddedFile(int resource)
  {
    std::string content;
    Morvane::EmbeddedResources::GetFileResource(
      content, static_cast<Morvane::EmbeddedResources::FileResourceId>(resource));
    return content;
  }

  Json::Value DefaultSettings()
  {
    return ParseJson(ReadEmbeddedFile(Morvane::EmbeddedResources::DEFAULT_CONFIGURATION))["Lumora"];
  }

  TemporaryDirectory::TemporaryDirectory()
  {
    std::string pattern =
      (std::filesystem::temp_directory_path() / "lumora-plugin-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
    // member is set only once the name is final.
    if (mkdtemp(pattern.data()) == nullptr)
    {
      throw std::runtime_error("Cannot create a temporary directory");
    }
    path_ = pattern;
  }

  TemporaryDirectory::~TemporaryDirectory()
  {
    // The overload with an error code reports failures without throwing, which matters inside a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::string TemporaryDirectory::WriteFile(const std::string& name,
                                            const std::string& content) const
  {
    std::string path = path_ + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    // Closing flushes the buffer, so the check below also catches write errors that appear only at
    // that point.
    file.close();
    if (!file)
    {
      throw std::runtime_error("Cannot write " + path);
    }
    return path;
  }

  void PluginTest::SetUp()
  {
    Restart();
  }

  void PluginTest::TearDown()
  {
    EndScenario();
  }

  // Runs from both TearDown and Restart. The first SetUp gets here before any host exists, hence
  // the null check.
  void PluginTest::EndScenario()
  {
    // The stored context and the extension's state go first: what they still hold of the host's
    // memory would count as a leak below, and they must not outlive the host.
    MorvanePlugins::ResetGlobalContext();
    Lumora::ResetPluginState();

    if (host_)
    {
      host_->ExpectNoLeaks();
      host_.reset();
    }
  }

  void PluginTest::Restart(const std::string& configuration, const std::string& version)
  {
    EndScenario();

    host_.reset(new FakeHost(version));
    host_->SetConfiguration(configuration);

    // Log lines of units called directly must reach this host, never a destroyed one. A version
    // text the facility cannot read still leaves it pointing here.
    try
    {
      Morvane::Logging::InitializePluginContext(host_->GetContext());
    }
    catch (Morvane::MorvaneException&)
    {
    }
  }

  std::string PluginTest::WithSection(const std::string& lumoraSection,
                                      const std::string& otherSections)
  {
    // The other sections are top-level members without braces: "{}" with "\"Gdcm\": {}" gives {
    // "Lumora": {}, "Gdcm": {} }.
    return "{ \"Lumora\": " + lumoraSection + (otherSections.empty() ? "" : ", " + otherSections) +
           " }";
  }

  int32_t PluginTest::Initialize()
  {
    return Lumora::InitializePlugin(host_->GetContext());
  }

  void PluginTest::InitializeOrFail()
  {
    // A fatal assertion in a helper returns from the helper only, so the calling test body
    // continues after a failed start.
    ASSERT_EQ(0, Initialize()) << "errors: " << ::testing::PrintToString(Errors());
  }

  void PluginTest::UseHostDirectly()
  {
    MorvanePlugins::SetGlobalContext(host_->GetContext());
    Morvane::Logging::InitializePluginContext(host_->GetContext());
    Morvane::Logging::EnableInfoLevel(true);
  }

  MorvanePluginErrorCode PluginTest::NotifyStarted()
  {
    return host_->NotifyChange(MorvanePluginChangeType_HostStarted, MorvanePluginResourceType_None,
                               "");
  }

  RouteAnswer PluginTest::Get(const std::string& url, const FakeHostTesting::HeaderList& headers)
  {
    // The method is not set here, so the request relies on the default of RouteRequest.
    RouteRequest request;
    request.headers = headers;
    return host_->InvokeRoute(url, request);
  }

  RouteAnswer PluginTest::Invoke(MorvanePluginHttpMethod method, const std::string& url)
  {
    RouteRequest request;
    request.method = method;
    return host_->InvokeRoute(url, request);
  }

  std::vector<std::string> PluginTest::Errors() const
  {
    return host_->LogLines(MorvanePluginService_LogError);
  }

  std::vector<std::string> PluginTest::Warnings() const
  {
    return host_->LogLines(MorvanePluginService_LogWarning);
  }

  std::vector<std::string> PluginTest::Infos() const
  {
    return host_->LogLines(MorvanePluginService_LogInfo);
  }

  std::vector<std::string> PluginTest::RoutePatterns() const
  {
    std::vector<std::string> patterns;
    for (const auto& route : host_->Routes())
    {
      patterns.push_back(route.first);
    }
    return patterns;
  }

  // Returns the values in call order, so an empty result means that the property was never set and
  // a second entry that it was set twice.
  std::vector<std::string> PluginTest::PropertyValues(int property) const
  {
    std::vector<std::string> values;
    for (const auto& call : host_->Calls(MorvanePluginService_SetPluginProperty))
    {
      // The first number of the call is the property, the first text the plugin's name and the
      // second the value.
      if (call.numbers.at(0) == static_cast<uint64_t>(property))
      {
        EXPECT_EQ("lumora", call.Text(0));
        values.push_back(call.Text(1));
      }
    }
    return values;
  }
}
