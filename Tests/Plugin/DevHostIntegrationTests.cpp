// liblumora.so loaded by lumora-devhost, spoken to over real HTTP on 127.0.0.1.

#include "PluginTestSupport.h"

#include <DevHostProcess.h>
#include <EmbeddedResources.h>

#include <httplib.h>

#include <chrono>
#include <list>
#include <memory>
#include <thread>

using namespace LumoraTesting;
using Morvane::DevHostTests::DevHostProcess;
namespace Resources = Morvane::EmbeddedResources;

namespace
{
  // The configuration argument is JSON text, so callers pass raw strings. It ends up as a nested
  // object under "Configuration", beside the plain string fields.
  Json::Value PretendExtension(const char* id, const char* rootUri, const char* configuration)
  {
    Json::Value extension;
    extension["ID"] = id;
    extension["Version"] = "1.0";
    extension["Description"] = std::string("pretend ") + id;
    extension["RootUri"] = rootUri;
    extension["Configuration"] = ParseJson(configuration);
    return extension;
  }

  // Builds the whole host configuration from one optional piece of JSON text. An empty string
  // leaves the "Lumora" key out altogether, which is a different case from passing "{}", where the
  // section exists but holds nothing.
  Json::Value HostConfiguration(const std::string& lumoraSection)
  {
    Json::Value configuration;
    configuration["Name"] = "Lumora integration";
    configuration["Plugins"].append(LUMORA_LIBRARY_PATH);
    if (!lumoraSection.empty())
    {
      configuration["Lumora"] = ParseJson(lumoraSection);
    }
    // The three entries differ on purpose: one with an empty configuration, one with its feature
    // switched on, and one with its feature switched off and an empty root URI. The configuration
    // API test relies on these differences.
    configuration["DevHost"]["Extensions"].append(PretendExtension("ohif", "../ohif/", "{}"));
    configuration["DevHost"]["Extensions"].append(
      PretendExtension("dicom-web", "../dicom-web/app/", R"({"DicomWeb": {"Enable": true}})"));
    configuration["DevHost"]["Extensions"].append(
      PretendExtension("postgresql-catalog", "", R"({"PostgreSQL": {"EnableIndex": false}})"));
    return configuration;
  }

  // Owns one host process and gives the tests an HTTP view of it. The constructor blocks until the
  // host is ready or the wait fails, so a test has to check IsReady() before it sends requests.
  class RunningHost
  {
  public:
    explicit RunningHost(const std::string& lumoraSection) :
      process_(HostConfiguration(lumoraSection))
    {
      // The outcome is stored instead of asserted because a fatal Google Test assertion returns
      // from its function and cannot be used in a constructor. The test asserts it later and can
      // print the log with it.
      ready_ = process_.WaitUntilReady();
    }

    bool IsReady() const { return ready_; }

    httplib::Result Get(const std::string& path, const httplib::Headers& headers = {})
    {
      return Client().Get(path, headers);
    }

    // Each call returns a new client, so requests share no connection and no client settings. The
    // timeouts, 5 seconds to connect and 10 to read, turn a hanging host into a failed request
    // instead of a blocked test run.
    httplib::Client Client()
    {
      httplib::Client client("127.0.0.1", process_.GetPort());
      client.set_connection_timeout(5);
      client.set_read_timeout(10);
      return client;
    }

    std::string Log() const { return process_.GetStandardError(); }

    // The configuration API, once the host has reported that it started. Answers seen before
    // that must be the "not started" form.
    Json::Value WaitForStartedConfiguration(const std::string& root = "/ui/")
    {
      // The steady clock keeps the limit independent of changes to the system time.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (std::chrono::steady_clock::now() < deadline)
      {
        auto answer = Get(root + "api/configuration");
        // An httplib result is false when no response arrived at all, so it has to be tested
        // before the status is read. Either failure ends the polling at once with a null value.
        if (!answer || answer->status != 200)
        {
          ADD_FAILURE() << "configuration API failed";
          return Json::Value();
        }
        Json::Value configuration = ParseJson(answer->body);
        // The non-const lookup yields null both when the key is missing and when its value is
        // null, so both forms count as not started.
        if (!configuration["Plugins"].isNull())
        {
          return configuration;
        }
        // This expectation is not fatal: a wrong early answer is recorded as a failure while the
        // polling goes on.
        EXPECT_FALSE(configuration["Tokens"]["RequiredForLinks"].asBool());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ADD_FAILURE() << "the host never reported that it started";
      return Json::Value();
    }

  private:
    DevHostProcess process_;
    bool ready_ = false;
  };

  // Maps a resource key to its expected content type by its ending. For "/a.woff2" the last five
  // characters are "woff2", not ".woff", so the order of the two font entries does not matter.
  std::string ExpectedMimeType(const std::string& key)
  {
    const std::pair<const char*, const char*> types[] = {
      {".js", "application/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".woff", "application/x-font-woff"},
      {".ttf", "application/octet-stream"},
    };
    for (const auto& type : types)
    {
      const std::string extension = type.first;
      // The size test comes first because the subtraction below is unsigned: for a key shorter
      // than the extension it would wrap around, and compare would throw for a position past the
      // end.
      if (key.size() > extension.size() &&
          key.compare(key.size() - extension.size(), extension.size(), extension) == 0)
      {
        return type.second;
      }
    }
    // No real answer should carry this type, so an asset with an ending missing from the table
    // fails its check and shows its key.
    return "unexpected";
  }
}

// The tests of this fixture share one host with no Lumora section, started once for the suite.
// They should therefore leave it as they found it; tests that need other settings or a changed log
// level start their own.
class DevHostIntegration : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { host_ = new RunningHost(""); }

  static void TearDownTestSuite()
  {
    delete host_;
    host_ = nullptr;
  }

  // A fatal failure here makes Google Test skip the test body, so no test sends requests to a host
  // that did not start.
  void SetUp() override { ASSERT_TRUE(host_->IsReady()) << host_->Log(); }

  static RunningHost* host_;
};

RunningHost* DevHostIntegration::host_ = nullptr;

TEST_F(DevHostIntegration, TheServersRootRedirectsToTheApplication)
{
  auto get = host_->Get("/");
  ASSERT_TRUE(get);
  EXPECT_EQ(302, get->status);
  // The address is relative: resolved against "/", it leads to "/ui/app/". The client does not
  // follow redirects by default, which is why the 302 itself is visible.
  EXPECT_EQ("ui/app/", get->get_header_value("Location"));

  auto post = host_->Client().Post("/", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(405, post->status);
  EXPECT_EQ("GET", post->get_header_value("Allow"));

  EXPECT_NE(std::string::npos, host_->Log().find("Root URI to the Lumora application: /ui/"));
}

TEST_F(DevHostIntegration, EntryPagesAndAssetsArriveWithTheirTypes)
{
  const std::tuple<const char*, int, const char*> pages[] = {
    {"/ui/app/index.html", Resources::INDEX_PAGE, "text/html"},
    {"/ui/app/", Resources::INDEX_PAGE, "text/html"},
    {"/ui/app/some/route", Resources::INDEX_PAGE, "text/html"},
    {"/ui/app/token-landing.html", Resources::TOKEN_LANDING_PAGE, "text/html"},
    {"/ui/app/retrieve-and-view.html", Resources::RETRIEVE_AND_VIEW_PAGE, "text/html"},
    {"/ui/app/favicon.ico", Resources::FAVICON, "image/x-icon"},
  };
  for (const auto& page : pages)
  {
    auto answer = host_->Get(std::get<0>(page));
    ASSERT_TRUE(answer) << std::get<0>(page);
    EXPECT_EQ(200, answer->status) << std::get<0>(page);
    EXPECT_EQ(std::get<2>(page), answer->get_header_value("Content-Type")) << std::get<0>(page);
    // The bodies are compared inside EXPECT_TRUE so that a mismatch does not print whole pages or
    // binary data.
    EXPECT_TRUE(ReadEmbeddedFile(std::get<1>(page)) == answer->body) << std::get<0>(page);
    EXPECT_EQ("no-cache", answer->get_header_value("Cache-Control")) << std::get<0>(page);
  }

  std::list<std::string> keys;
  Resources::ListResources(keys, Resources::WEB_APPLICATION_ASSETS);
  for (const std::string& key : keys)
  {
    std::string expected;
    Resources::GetDirectoryResource(expected, Resources::WEB_APPLICATION_ASSETS, key.c_str());

    // The keys begin with a slash, so "/main-x.js" becomes "/ui/app/assets/main-x.js" without a
    // separator.
    auto answer = host_->Get("/ui/app/assets" + key);
    ASSERT_TRUE(answer) << key;
    EXPECT_EQ(200, answer->status) << key;
    EXPECT_EQ(ExpectedMimeType(key), answer->get_header_value("Content-Type")) << key;
    EXPECT_TRUE(expected == answer->body) << key;
  }

  auto missing = host_->Get("/ui/app/assets/no-such-file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(404, missing->status);
}

TEST_F(DevHostIntegration, TheStyleSheetCarriesAnEntityTag)
{
  auto first = host_->Get("/ui/app/customizable/custom.css");
  auto second = host_->Get("/ui/app/customizable/custom.css");
  ASSERT_TRUE(first && second);

  EXPECT_EQ(200, first->status);
  EXPECT_EQ("text/css", first->get_header_value("Content-Type"));
  EXPECT_EQ(ReadEmbeddedFile(Resources::DEFAULT_CSS_LIGHT), first->body);
  EXPECT_EQ("no-cache", first->get_header_value("Cache-Control"));

  const std::string etag = first->get_header_value("ETag");
  // Three characters are the two quotes and at least one character between them. Stopping here
  // also keeps front() and back() away from an empty string.
  ASSERT_GE(etag.size(), 3u);
  EXPECT_EQ('"', etag.front());
  EXPECT_EQ('"', etag.back());
  EXPECT_EQ(etag, second->get_header_value("ETag"));

  // Without a custom logo its route does not exist, and the catch-all of the application
  // answers the entry page instead.
  auto logo = host_->Get("/ui/app/customizable/custom-logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ("text/html", logo->get_header_value("Content-Type"));
  EXPECT_TRUE(ReadEmbeddedFile(Resources::INDEX_PAGE) == logo->body);
}

TEST(DevHostIntegrationCaching, HashedAssetsAreKeptAndTheRestIsRevalidated)
{
  // Declared before the hosts, the directory is destroyed after them, so the custom files exist as
  // long as a host may read them.
  TemporaryDirectory directory;
  const std::string logo = directory.WriteFile("logo.png", "png bytes of the logo");
  const std::string icon = directory.WriteFile("icon.ico", "ico bytes of the icon");
  const std::string css = directory.WriteFile("custom.css", ".custom-logo { height: 40px; }");

  RunningHost plain("");
  RunningHost custom("{\"CustomLogoPath\": \"" + logo + "\", \"CustomFavIconPath\": \"" + icon +
                     "\", \"CustomCssPath\": \"" + css + "\"}");
  ASSERT_TRUE(plain.IsReady()) << plain.Log();
  ASSERT_TRUE(custom.IsReady()) << custom.Log();

  std::list<std::string> keys;
  Resources::ListResources(keys, Resources::WEB_APPLICATION_ASSETS);
  std::string script;
  for (const std::string& key : keys)
  {
    // Looks for the main script by prefix and suffix, because the part between them changes with
    // the build. A key such as "/main-BS7Czi8B.js" matches; if several do, the last one wins.
    if (key.compare(0, 6, "/main-") == 0 && key.size() > 3 &&
        key.compare(key.size() - 3, 3, ".js") == 0)
    {
      script = key;
    }
  }
  ASSERT_FALSE(script.empty());
  std::string scriptBytes;
  Resources::GetDirectoryResource(scriptBytes, Resources::WEB_APPLICATION_ASSETS, script.c_str());

  const std::string immutable = "public, max-age=31536000, immutable";
  const std::string lightCss = ReadEmbeddedFile(Resources::DEFAULT_CSS_LIGHT);
  // Each row names the host to ask, the path, and the exact caching header and body expected. The
  // host is held by reference, so the table starts no further processes.
  const struct
  {
    const char* what;
    RunningHost& host;
    std::string path;
    std::string cacheControl;
    std::string body;
  } cases[] = {
    {"hashed asset", plain, "/ui/app/assets" + script, immutable, scriptBytes},
    {"entry page", plain, "/ui/app/index.html", "no-cache",
     ReadEmbeddedFile(Resources::INDEX_PAGE)},
    {"entry page by a route of the application", plain, "/ui/app/studies/x", "no-cache",
     ReadEmbeddedFile(Resources::INDEX_PAGE)},
    {"token landing page", plain, "/ui/app/token-landing.html", "no-cache",
     ReadEmbeddedFile(Resources::TOKEN_LANDING_PAGE)},
    {"theme sheet", plain, "/ui/app/customizable/custom.css", "no-cache", lightCss},
    {"compiled-in favicon", plain, "/ui/app/favicon.ico", "no-cache",
     ReadEmbeddedFile(Resources::FAVICON)},
    {"theme sheet with custom CSS", custom, "/ui/app/customizable/custom.css", "no-cache",
     lightCss + "\n/* Appending the custom CSS */\n.custom-logo { height: 40px; }"},
    {"custom logo", custom, "/ui/app/customizable/custom-logo", "no-cache",
     "png bytes of the logo"},
    {"custom favicon", custom, "/ui/app/favicon.ico", "no-cache", "ico bytes of the icon"},
  };

  for (const auto& c : cases)
  {
    auto first = c.host.Get(c.path);
    ASSERT_TRUE(first) << c.what;
    EXPECT_EQ(200, first->status) << c.what;
    EXPECT_TRUE(c.body == first->body) << c.what;
    EXPECT_EQ(c.cacheControl, first->get_header_value("Cache-Control")) << c.what;
    // The tag of this first, unconditional answer is the reference for the conditional requests
    // below.
    const std::string tag = first->get_header_value("ETag");
    ASSERT_GE(tag.size(), 3u) << c.what;
    ASSERT_EQ('"', tag.front()) << c.what;
    ASSERT_EQ('"', tag.back()) << c.what;

    // What the browser sends back, and whether its copy is then current.
    const std::pair<std::string, bool> conditions[] = {
      {"\"stale\"", false},
      {tag, true},
      {"\"stale\", W/" + tag, true},
      {"*", true},
    };
    // Each case gets all four conditions. With a tag of "abc", the third one sends "stale",
    // W/"abc": one matching entry in the list is enough, and the weak prefix does not prevent the
    // match.
    for (const auto& condition : conditions)
    {
      auto answer = c.host.Get(c.path, {{"If-None-Match", condition.first}});
      ASSERT_TRUE(answer) << c.what << " / " << condition.first;
      EXPECT_EQ(tag, answer->get_header_value("ETag")) << c.what << " / " << condition.first;
      EXPECT_EQ(c.cacheControl, answer->get_header_value("Cache-Control"))
        << c.what << " / " << condition.first;
      if (condition.second)
      {
        // A 304 has no body, yet it must repeat the ETag and Cache-Control of the full answer, as
        // checked above for both outcomes.
        EXPECT_EQ(304, answer->status) << c.what << " / " << condition.first;
        EXPECT_TRUE(answer->body.empty()) << c.what << " / " << condition.first;
      }
      else
      {
        EXPECT_EQ(200, answer->status) << c.what << " / " << condition.first;
        EXPECT_TRUE(c.body == answer->body) << c.what << " / " << condition.first;
      }
    }
  }

  // An administrator's file changed on disk: the tag the browser holds is stale at once.
  auto before = custom.Get("/ui/app/customizable/custom-logo");
  ASSERT_TRUE(before);
  // The file is rewritten while the host runs. The request below still sends the old tag, so a 200
  // with the new bytes shows that neither the content nor the tag was fixed at startup.
  directory.WriteFile("logo.png", "png bytes of the new logo");
  auto after = custom.Get("/ui/app/customizable/custom-logo",
                          {{"If-None-Match", before->get_header_value("ETag")}});
  ASSERT_TRUE(after);
  EXPECT_EQ(200, after->status);
  EXPECT_EQ("png bytes of the new logo", after->body);
  EXPECT_NE(before->get_header_value("ETag"), after->get_header_value("ETag"));
}

TEST_F(DevHostIntegration, TheConfigurationApiDescribesThePretendSiblings)
{
  // The plugin list is null until the host has started, so the test has to wait for it before
  // reading any entry.
  const Json::Value configuration = host_->WaitForStartedConfiguration();
  const Json::Value& plugins = configuration["Plugins"];

  EXPECT_TRUE(plugins["ohif"]["Enabled"].asBool());
  // The configured "../ohif/" gains one "../" for the single segment of the root "/ui/". Seen from
  // "/ui/app/", the result leads to "/ohif/".
  EXPECT_EQ("../../ohif/", plugins["ohif"]["RootUri"].asString());
  EXPECT_EQ("dicom-json", plugins["ohif"]["DataSource"].asString());
  EXPECT_EQ("1.0", plugins["ohif"]["Version"].asString());

  EXPECT_TRUE(plugins["dicom-web"]["Enabled"].asBool());
  EXPECT_EQ("../../dicom-web/app/", plugins["dicom-web"]["RootUri"].asString());
  // This one is reported as disabled, in line with the "EnableIndex": false in its pretend
  // configuration.
  EXPECT_FALSE(plugins["postgresql-catalog"]["Enabled"].asBool());
  EXPECT_FALSE(plugins.isMember("explorer.js"));

  EXPECT_TRUE(configuration["UiOptions"]["EnableOpenInOhifViewer3"].asBool());
  EXPECT_FALSE(configuration["Tokens"]["RequiredForLinks"].asBool());
  EXPECT_FALSE(configuration.isMember("Profile"));
  EXPECT_TRUE(configuration["Keycloak"].isNull());

  auto preLogin = host_->Get("/ui/api/pre-login-configuration");
  ASSERT_TRUE(preLogin);
  EXPECT_EQ("application/json", preLogin->get_header_value("Content-Type"));
  // Comparing parsed values ignores whitespace but still rejects any additional key.
  EXPECT_EQ(ParseJson(R"({"Keycloak": null})"), ParseJson(preLogin->body));

  auto post = host_->Client().Post("/ui/api/configuration", "{}", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(405, post->status);
}

TEST(DevHostIntegrationSettings, ACustomStyleSheetAndAnotherRoot)
{
  TemporaryDirectory directory;
  const std::string css = directory.WriteFile("custom.css", ".custom-logo { height: 40px; }");

  // Changes the root, the theme and the redirect setting together, so the checks below cover how
  // they combine.
  RunningHost host(
    "{\"Root\": \"/my/ui/\", \"Theme\": \"dark\", \"IsDefaultMorvaneUI\": false, "
    "\"CustomCssPath\": \"" +
    css + "\"}");
  ASSERT_TRUE(host.IsReady()) << host.Log();

  auto first = host.Get("/my/ui/app/customizable/custom.css");
  ASSERT_TRUE(first);
  EXPECT_EQ(ReadEmbeddedFile(Resources::DEFAULT_CSS_DARK) + "\n/* Appending the custom CSS */\n" +
              ".custom-logo { height: 40px; }",
            first->body);

  // The edit must show up without a restart, and the tag has to cover the appended file as well as
  // the built-in sheet.
  directory.WriteFile("custom.css", ".custom-logo { height: 60px; }");
  auto second = host.Get("/my/ui/app/customizable/custom.css");
  ASSERT_TRUE(second);
  EXPECT_NE(std::string::npos, second->body.find("60px"));
  EXPECT_NE(first->get_header_value("ETag"), second->get_header_value("ETag"));

  auto page = host.Get("/my/ui/app/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(std::string::npos, page->body.find("data-bs-theme=\"dark\""));

  // The server's root is left to the host, and the old root serves nothing of ours.
  auto root = host.Get("/");
  ASSERT_TRUE(root);
  // Only the redirect to the application is ruled out; what the host itself answers at "/" is left
  // open.
  EXPECT_NE("my/ui/app/", root->get_header_value("Location"));
  auto oldRoot = host.Get("/ui/app/index.html");
  ASSERT_TRUE(oldRoot);
  EXPECT_EQ(404, oldRoot->status);

  const Json::Value configuration = host.WaitForStartedConfiguration("/my/ui/");
  // The root "/my/ui/" has two segments, so "../ohif/" gains two "../" here, against one for
  // "/ui/".
  EXPECT_EQ("../../../ohif/", configuration["Plugins"]["ohif"]["RootUri"].asString());
}

TEST(DevHostIntegrationSettings, ARefusedRootStopsTheExtension)
{
  // The root lacks its final slash, which is what gets it refused. The process is used directly
  // because not becoming ready is an acceptable outcome here.
  DevHostProcess process(HostConfiguration(R"({"Root": "/ui"})"));
  // The host refuses to run with an extension whose initialization failed, or runs without it;
  // either way the refusal is in its log and nothing is served under the root.
  const bool ready = process.WaitUntilReady();
  const std::string log = process.GetStandardError();
  EXPECT_NE(std::string::npos,
            log.find("Lumora: 'Root' configuration shall start with a '/' and end with a '/': /ui"))
    << log;
  EXPECT_NE(std::string::npos,
            log.find("Exception while initializing the Lumora plugin: Internal error"))
    << log;
  // Only a host that kept running can be asked; otherwise the log checks above are the whole test.
  if (ready)
  {
    httplib::Client client("127.0.0.1", process.GetPort());
    auto answer = client.Get("/ui/app/index.html");
    ASSERT_TRUE(answer);
    EXPECT_EQ(404, answer->status);
  }
}

TEST(DevHostIntegrationLog, TraceLinesNeverCarryTheTokensOfAddresses)
{
  RunningHost host("");
  ASSERT_TRUE(host.IsReady()) << host.Log();
  // The level has to be raised before the requests below, and the change has to succeed: without
  // trace lines there would be nothing to search for tokens.
  auto trace = host.Client().Put("/tools/log-level", "trace", "text/plain");
  ASSERT_TRUE(trace);
  ASSERT_EQ(200, trace->status);

  // Each address hides its value under a different parameter name, two of them next to harmless
  // parameters. The values share the prefix "SECRET-", so one search at the end covers them all.
  const char* const targets[] = {
    "/ui/app/?token=SECRET-ONE",
    "/ui/api/configuration?x=1&auth-token=SECRET-TWO",
    "/ui/app/token-landing.html?Authorization=Bearer%20SECRET-THREE&y=2",
    "/system?password=SECRET-FOUR",
  };
  for (const char* target : targets)
  {
    // Any answer will do, whatever its status, since only the log line it causes matters.
    ASSERT_TRUE(host.Get(target)) << target;
  }

  // The line of a request is written once its answer has gone out.
  std::string log;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Fetches the log afresh on each round until the line of the last request sent shows up or the
    // time runs out.
    log = host.Log();
  } while (log.find("GET /system") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline);

  // These four checks give the last one its meaning: a log without the request lines would contain
  // no token either.
  EXPECT_NE(std::string::npos, log.find("GET /ui/app/")) << log;
  EXPECT_NE(std::string::npos, log.find("GET /ui/api/configuration")) << log;
  EXPECT_NE(std::string::npos, log.find("GET /ui/app/token-landing.html")) << log;
  EXPECT_NE(std::string::npos, log.find("GET /system")) << log;
  EXPECT_EQ(std::string::npos, log.find("SECRET-")) << log;
}
