/*
 * Starts the extension against a fake host with many configurations and checks what the host
 * received: routes, properties, log lines and the change callback. A typical case calls Restart
 * with a configuration, then Initialize or InitializeOrFail, and reads the recorded calls through
 * the fixture's helpers. Process-wide state is shared between cases, so a Restart separates
 * scenarios that run in one test body. The two RootSetting tests need no host and exercise the
 * root validation and escaping functions directly.
 */
#include "PluginTestSupport.h"

#include <PluginLifecycle.h>
#include <PluginState.h>
#include <RootSetting.h>

#include <boost/regex.hpp>

using namespace LumoraTesting;

namespace
{
  // Builds the route list in registration order, because the tests compare whole vectors and a
  // swapped pair fails. The logo, when present, sits between custom.css and the assets. Only the
  // root is passed in escaped form; the remaining patterns are used as written, and the redirect
  // is the bare "/" whatever the root is.
  std::vector<std::string> ExpectedRoutes(const std::string& escapedRoot, bool withLogo,
                                          bool withRedirect)
  {
    std::vector<std::string> routes = {escapedRoot + "app/customizable/custom.css"};
    if (withLogo)
    {
      routes.push_back(escapedRoot + "app/customizable/custom-logo");
    }
    for (const char* pattern : {"app/assets/(.*)", "app/index.html", "app/token-landing.html",
                                "app/retrieve-and-view.html", "app/favicon.ico", "app/(.*)", "app",
                                "api/configuration", "api/pre-login-configuration"})
    {
      routes.push_back(escapedRoot + pattern);
    }
    if (withRedirect)
    {
      routes.push_back("/");
    }
    return routes;
  }

  // The refused value is appended directly after the final space.
  const char* const kRootRefusal =
    "Lumora: 'Root' configuration shall start with a '/' and end with a '/': ";
}

TEST_F(PluginTest, RegistersTheRouteTableInOrderUnderTheRoot)
{
  // One root with the two forms derived from it: escaped for route patterns, and without its outer
  // slashes for the script.
  struct Case
  {
    const char* root;
    const char* escapedRoot;
    const char* explorerBase;  // the root as the legacy-interface script sees it
  };
  const Case cases[] = {
    {"/ui/", "/ui/", "ui"},
    {"/my-ui/", "/my-ui/", "my-ui"},
    {"/", "/", ""},
    {"/my.ui/v~2_x/", "/my\\.ui/v~2_x/", "my.ui/v~2_x"},
  };

  for (const Case& c : cases)
  {
    Restart(WithSection(std::string("{\"Root\": \"") + c.root + "\"}"));
    InitializeOrFail();

    EXPECT_EQ(ExpectedRoutes(c.escapedRoot, false, true), RoutePatterns()) << c.root;
    EXPECT_EQ(std::vector<std::string>{std::string(c.root) + "app/"},
              PropertyValues(MorvanePluginProperty_RootUri));
    EXPECT_EQ(std::vector<std::string>{"Advanced User Interface for Morvane"},
              PropertyValues(MorvanePluginProperty_Description));
    // The vector has a single element, so a successful start may log this warning and no other.
    EXPECT_EQ(
      std::vector<std::string>{std::string("Root URI to the Lumora application: ") + c.root},
      Warnings());
    EXPECT_EQ(1u, Host().Calls(MorvanePluginService_RegisterOnChangeCallback).size());

    const std::vector<std::string> scripts = PropertyValues(MorvanePluginProperty_ExplorerScript);
    ASSERT_EQ(1u, scripts.size());
    // A remaining "${" would mean that a placeholder of the script template was never substituted.
    EXPECT_EQ(std::string::npos, scripts[0].find("${")) << c.root;
    // For "/my.ui/v~2_x/" the script must contain "../my.ui/v~2_x/app/index.html", with the plain
    // root and not the escaped one.
    EXPECT_NE(std::string::npos,
              scripts[0].find(std::string("../") + c.explorerBase + "/app/index.html"))
      << c.root;
  }
}

TEST_F(PluginTest, TheEscapedRootMatchesOnlyItself)
{
  Restart(WithSection(R"({"Root": "/my.ui/"})"));
  InitializeOrFail();

  // Index 8 is "api/configuration" in the list without a logo: custom.css is 0, the assets 1, the
  // catch-all 6 and "app" 7. Adding a route before it, or configuring a logo here, shifts the
  // index.
  const boost::regex configurationRoute(RoutePatterns().at(8));
  EXPECT_TRUE(boost::regex_match("/my.ui/api/configuration", configurationRoute));
  // An unescaped dot would match the "x" and let this foreign path through.
  EXPECT_FALSE(boost::regex_match("/myxui/api/configuration", configurationRoute));
}

TEST_F(PluginTest, StartupStepsReachTheHostInOrder)
{
  InitializeOrFail();

  // Description before the configuration is read; routes, root URI, redirect, change callback and
  // script afterwards.
  std::vector<std::string> steps;
  // Reduces the recorded calls to a list of step names, so the test pins the order of the phases
  // without depending on the number of routes.
  for (const auto& call : Host().Calls())
  {
    switch (call.service)
    {
      case MorvanePluginService_SetPluginProperty:
        steps.push_back("property " + std::to_string(call.numbers.at(0)));
        break;
      case MorvanePluginService_GetConfiguration:
        steps.push_back("configuration");
        break;
      case MorvanePluginService_RegisterRestCallbackNoLock:
        // Consecutive registrations collapse into one "routes" step. The redirect is registered
        // after the root URI, so it opens a second "routes" entry in the expected list.
        if (steps.empty() || steps.back() != "routes")
        {
          steps.push_back("routes");
        }
        break;
      case MorvanePluginService_RegisterOnChangeCallback:
        steps.push_back("change callback");
        break;
      // Calls to other services are left out and do not affect the order.
      default:
        break;
    }
  }

  EXPECT_EQ((std::vector<std::string>{"property 1", "configuration", "routes", "property 2",
                                      "routes", "change callback", "property 3"}),
            steps);
}

TEST_F(PluginTest, OptionalRoutesFollowTheSettings)
{
  // Declared first so that the files exist during both the start and the later request; the
  // destructor removes them when the test ends.
  TemporaryDirectory directory;
  const std::string logo = directory.WriteFile("logo.png", "png");
  const std::string icon = directory.WriteFile("icon.png", "png");

  // No root is given here, so the expected routes also pin "/ui/" as the default. Switching off
  // IsDefaultMorvaneUI drops the "/" redirect, and the logo path adds its route.
  Restart(WithSection("{\"IsDefaultMorvaneUI\": false, \"CustomLogoPath\": \"" + logo +
                      "\", \"CustomFavIconPath\": \"" + icon + "\"}"));
  InitializeOrFail();
  EXPECT_EQ(ExpectedRoutes("/ui/", true, false), RoutePatterns());

  // The favicon route answers the administrator's file instead of the compiled-in icon.
  const RouteAnswer favicon = Get("/ui/app/favicon.ico");
  EXPECT_EQ("png", favicon.body);
  EXPECT_EQ("image/png", favicon.mimeType);
}

TEST_F(PluginTest, ADisabledExtensionRegistersNothing)
{
  // The root is deliberately invalid: a result of 0 without errors shows that the enable switch is
  // evaluated before the root is validated.
  Restart(WithSection(R"({"Enable": false, "Root": "not checked"})"));

  EXPECT_EQ(0, Initialize());
  EXPECT_EQ(std::vector<std::string>{"Lumora plugin is disabled"}, Warnings());
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(Host().Routes().empty());
  EXPECT_TRUE(Host().Calls(MorvanePluginService_RegisterOnChangeCallback).empty());
  EXPECT_TRUE(PropertyValues(MorvanePluginProperty_RootUri).empty());
  EXPECT_TRUE(PropertyValues(MorvanePluginProperty_ExplorerScript).empty());
  // The description is set before the configuration is read, so even a disabled extension has one.
  EXPECT_EQ(1u, PropertyValues(MorvanePluginProperty_Description).size());
}

TEST_F(PluginTest, RefusedRootsEndTheStartWithTwoLines)
{
  // Covers missing outer slashes, empty components, spaces, regular expression characters and
  // non-ASCII bytes. The refusal text is the same for all of them, even for "/ui x/", which does
  // start and end with a slash.
  for (const char* root : {"ui/", "/ui", "", "//", "/a//b/", "/ui x/", "/ui?/", "/(.*)/",
                           "/ui/\\\\d/", "/\xc3\xa9/", "/a/b"})
  {
    Restart(WithSection(std::string("{\"Root\": \"") + root + "\"}"));

    EXPECT_EQ(-1, Initialize()) << root;

    std::string value = root;
    // The C++ literal holds two backslashes, which JSON parsing reduces to one, and the error line
    // shows the parsed value.
    if (value == "/ui/\\\\d/")
    {
      value = "/ui/\\d/";  // the JSON escape above is one backslash
    }
    EXPECT_EQ(
      (std::vector<std::string>{kRootRefusal + value,
                                "Exception while initializing the Lumora plugin: Internal error"}),
      Errors())
      << root;
    // The root must be validated before the first registration, otherwise a failed start would
    // leave routes behind.
    EXPECT_TRUE(Host().Routes().empty()) << root;
  }
}

TEST(RootSetting, AcceptsOnlyPlainComponents)
{
  // Besides letters and digits, the accepted samples use "-", ".", "_" and "~". A single "/" is
  // valid and means no component at all.
  for (const char* root : {"/", "/ui/", "/my-ui/", "/a/b/c/", "/v1.2/", "/~user_x/"})
  {
    EXPECT_TRUE(Lumora::IsValidRoot(root)) << root;
  }
  // Two adjacent slashes make an empty component, which is refused at any position. Percent
  // escapes are refused as well.
  for (const char* root :
       {"", "ui/", "/ui", "//", "///", "/a//", "//a/", "/a b/", "/a%2F/", "/a\\/", "/a$/"})
  {
    EXPECT_FALSE(Lumora::IsValidRoot(root)) << root;
  }
}

TEST(RootSetting, EscapesEveryRegularExpressionCharacter)
{
  // The text holds the special characters of the regular expression syntax, so it can match itself
  // only if they are taken literally. Replacing the first dot with "X" must then break the match.
  const std::string text = "/a.b*c+d?e(f)g[h]i{j}k|l^m$n\\o/";
  const boost::regex pattern(Lumora::EscapeForRegularExpression(text));
  EXPECT_TRUE(boost::regex_match(text, pattern));
  EXPECT_FALSE(boost::regex_match("/aXb*c+d?e(f)g[h]i{j}k|l^m$n\\o/", pattern));
}

TEST_F(PluginTest, HostOlderThanRequiredIsRefused)
{
  // Compared as text, "1.9.2" would sort after "1.11.0"; the refusal requires comparing the
  // components as numbers, 9 against 11.
  Restart("{}", "1.9.2");

  EXPECT_EQ(-1, Initialize());
  EXPECT_EQ(
    std::vector<std::string>{
      "Your version of the Morvane core (1.9.2) is too old to run this plugin "
      "(version 1.11.0 is required)"},
    Errors());
  // The version check comes first: a refused host sees neither the description nor a request for
  // its configuration.
  EXPECT_TRUE(Host().Calls(MorvanePluginService_SetPluginProperty).empty());
  EXPECT_TRUE(Host().Calls(MorvanePluginService_GetConfiguration).empty());
}

TEST_F(PluginTest, UnreadableHostVersionEndsWithAnErrorInsteadOfAnException)
{
  Restart("{}", "not a version");
  // Restart has already handed this host to the logging facility, so the calls recorded up to here
  // are dropped and what follows comes from Initialize alone.
  Host().ClearCalls();

  int32_t result = 0;
  EXPECT_NO_THROW(result = Initialize());
  EXPECT_EQ(-1, result);

  const std::vector<std::string> errors = Errors();
  ASSERT_FALSE(errors.empty());
  // Only the last line is pinned, since other errors may be logged before it.
  EXPECT_EQ("Exception while initializing the Lumora plugin: Parameter out of range",
            errors.back());
  EXPECT_TRUE(Host().Routes().empty());
}

TEST_F(PluginTest, NoExceptionLeavesInitialization)
{
  // A null context, and a second initialization while the first context is stored.
  EXPECT_EQ(-1, Lumora::InitializePlugin(nullptr));

  InitializeOrFail();
  int32_t result = 0;
  // There is no Restart in between, so the context from the first start is still stored and the
  // second start must report -1 instead of throwing.
  EXPECT_NO_THROW(result = Initialize());
  EXPECT_EQ(-1, result);
}

TEST_F(PluginTest, SettingFailuresInsideTheGuardedBlock)
{
  struct Case
  {
    const char* section;
    std::vector<std::string> errors;
  };
  // The error vectors are compared whole. A missing file yields a specific line plus the general
  // one with its detail, whereas a wrongly typed option yields only the general line, without a
  // detail after it.
  const Case cases[] = {
    {R"({"CustomCssPath": "/nonexistent/custom.css"})",
     {"Unable to accesss the 'CustomCssPath': /nonexistent/custom.css",
      "Exception while initializing the Lumora plugin: Inexistent file"}},
    {R"({"UiOptions": {"StudyListEmptyIfNoSearch": "yes"}})",
     {"Exception while initializing the Lumora plugin"}},
    {R"({"Enable": "yes"})", {"Exception while initializing the Lumora plugin"}},
  };

  for (const Case& c : cases)
  {
    Restart(WithSection(c.section));
    EXPECT_EQ(-1, Initialize()) << c.section;
    EXPECT_EQ(c.errors, Errors()) << c.section;
  }
}

// The target is the root without its leading slash, followed by "app/": "/my-ui/" gives
// "my-ui/app/", and "/" gives "app/". Being relative, it still resolves correctly when a proxy
// serves the host under a path prefix.
TEST_F(PluginTest, TheRootRedirectIsRelativeAndAcceptsOnlyGet)
{
  const std::pair<const char*, const char*> cases[] = {
    {"/ui/", "ui/app/"},
    {"/my-ui/", "my-ui/app/"},
    {"/", "app/"},
  };

  for (const auto& c : cases)
  {
    Restart(WithSection(std::string("{\"Root\": \"") + c.first + "\"}"));
    InitializeOrFail();

    const RouteAnswer get = Get("/");
    EXPECT_EQ(0, get.result);
    EXPECT_EQ(std::optional<std::string>(c.second), get.redirect) << c.first;

    const RouteAnswer post = Invoke(MorvanePluginHttpMethod_Post, "/");
    // Other methods are answered with the list of allowed ones, and no redirect may accompany it.
    EXPECT_EQ(std::optional<std::string>("GET"), post.allowedMethods);
    EXPECT_FALSE(post.redirect.has_value());
  }
}

TEST_F(PluginTest, OnlyTheStartedNotificationIsHandled)
{
  Host().AnswerGet("/plugins", R"(["dicom-web"])");
  InitializeOrFail();

  // These notifications must return success without querying the plugin list, so the sibling state
  // stays null until the host reports its start.
  for (int change : {0, 1, 9, 11, 19})
  {
    EXPECT_EQ(0, Host().NotifyChange(static_cast<MorvanePluginChangeType>(change),
                                     MorvanePluginResourceType_Study, "x"));
  }
  EXPECT_TRUE(Host().Calls(MorvanePluginService_RestApiGet).empty());
  EXPECT_TRUE(Lumora::ReadSiblingState()->pluginsConfiguration_.isNull());

  EXPECT_EQ(0, NotifyStarted());
  EXPECT_TRUE(Lumora::ReadSiblingState()->pluginsConfiguration_.isMember("dicom-web"));
}

TEST_F(PluginTest, FailuresOfTheChangeCallbackAreLoggedAndKeepThePreviousValue)
{
  struct Case
  {
    const char* what;
    const char* configuration;
    const char* plugins;
    MorvanePluginErrorCode code;  // 0: any non-zero code
    const char* errorStart;
  };
  // The first two cases fail on the type of a configuration value, the third on a plugin list
  // whose element is an array instead of a string. The library's own wording is not pinned there,
  // only the "Exception: " prefix.
  const Case cases[] = {
    {"a top-level script that is not a string", R"({"PythonScript": 3})", R"(["python"])",
     Morvane::ErrorCode_BadFileFormat, "Exception: Bad file format"},
    {"a boolean option of the wrong type", R"({"DicomWeb": {"Enable": "yes"}})", R"(["dicom-web"])",
     Morvane::ErrorCode_BadFileFormat, "Exception: Bad file format"},
    {"the JSON library's own failure", "{}", R"([["not", "an", "identifier"]])", 0, "Exception: "},
  };

  for (const Case& c : cases)
  {
    Restart(c.configuration);
    Host().AnswerGet("/plugins", c.plugins);
    InitializeOrFail();
    // Published after the start and before the notification, so this is the value that a failing
    // discovery must leave in place.
    Lumora::PublishSiblingState(ParseJson(R"({"previous": {}})"), true);

    MorvanePluginErrorCode code = 0;
    EXPECT_NO_THROW(code = NotifyStarted()) << c.what;
    if (c.code != 0)
    {
      EXPECT_EQ(c.code, code) << c.what;
    }
    else
    {
      EXPECT_NE(0, code) << c.what;
    }

    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty()) << c.what;
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(0u, errors.back().rfind(c.errorStart, 0)) << errors.back();

    const auto state = Lumora::ReadSiblingState();
    // Both parts must survive, which rules out a half-done update that replaces the plugins or the
    // flag before the failure.
    EXPECT_TRUE(state->pluginsConfiguration_.isMember("previous")) << c.what;
    EXPECT_TRUE(state->hasUserProfile_) << c.what;
  }
}
