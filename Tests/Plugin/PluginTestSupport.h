// Shared set-up of the plugin core's unit tests: a fresh fake host per scenario, the extension's
// process-wide state put back to its load-time values, and small readers of what the host saw.

#pragma once

#include <FakeHost.h>

#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace LumoraTesting
{
  using FakeHostTesting::FakeHost;
  using FakeHostTesting::RouteAnswer;
  using FakeHostTesting::RouteRequest;

  Json::Value ParseJson(const std::string& text);
  std::string ReadEmbeddedFile(int resource);

  // The "Lumora" object of the compiled-in defaults.
  Json::Value DefaultSettings();

  // A temporary directory removed with its content at destruction.
  class TemporaryDirectory
  {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();

    const std::string& Path() const { return path_; }

    // Writes (or rewrites) a file in the directory and gives its path.
    std::string WriteFile(const std::string& name, const std::string& content) const;

  private:
    std::string path_;
  };

  class PluginTest : public ::testing::Test
  {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the current scenario (checking the host's memory) and starts a new one with a host
    // that reports this version and serves this whole configuration document.
    void Restart(const std::string& configuration = "{}", const std::string& version = "mainline");

    // The configuration document with this "Lumora" section (JSON text).
    static std::string WithSection(const std::string& lumoraSection,
                                   const std::string& otherSections = "");

    // Runs the exported initialization steps on the current host.
    int32_t Initialize();

    // Initializes and expects success.
    void InitializeOrFail();

    // Stores the current host as the adapter's context and enters plugin-mode logging, for
    // tests that call a unit directly instead of going through initialization.
    void UseHostDirectly();

    // The host reports that it has started.
    MorvanePluginErrorCode NotifyStarted();

    RouteAnswer Get(const std::string& url, const FakeHostTesting::HeaderList& headers = {});
    RouteAnswer Invoke(MorvanePluginHttpMethod method, const std::string& url);

    std::vector<std::string> Errors() const;
    std::vector<std::string> Warnings() const;
    std::vector<std::string> Infos() const;

    // The regular expressions registered so far, in order.
    std::vector<std::string> RoutePatterns() const;

    // The values given to host service 7 for one property.
    std::vector<std::string> PropertyValues(int property) const;

    FakeHost& Host() { return *host_; }

  private:
    void EndScenario();

    std::unique_ptr<FakeHost> host_;
  };
}
