/*
 * Drives the configuration and pre-login routes against a fake host and checks the JSON they
 * answer, from the plain defaults up to options narrowed by a user's permissions. The fixture's
 * helpers restart with a section, script the host's answers, initialize and then report the host
 * as started; most tests then read the result through GetConfiguration. UpdateUiOptions and
 * ConfigurationAnswerCache are also tested alone, without a host. The closing tests settle when an
 * answer's text may be shared between requests and when it must be built anew.
 */
#include "PluginTestSupport.h"

#include <ConfigurationAnswerCache.h>
#include <ConfigurationApi.h>

#include <MorvaneException.h>

#include <list>
#include <set>

using namespace LumoraTesting;

namespace
{
  // Every option the permission table narrows, with the permissions that keep it.
  const std::pair<const char*, std::set<std::string>> kPermissionTable[] = {
    {"EnableStudyList", {"all", "view"}},
    {"EnableViewerQuickButton", {"all", "view"}},
    {"EnableReportQuickButton", {"all", "view"}},
    {"EnableUpload", {"all", "upload"}},
    {"EnableAddSeries", {"all", "upload"}},
    {"EnableDicomModalities", {"all", "q-r-remote-modalities"}},
    {"EnableDeleteResources", {"all", "delete"}},
    {"EnableDownloadZip", {"all", "download"}},
    {"EnableDownloadDicomDir", {"all", "download"}},
    {"EnableDownloadDicomFile", {"all", "download"}},
    {"EnableModification", {"all", "modify"}},
    {"EnableAnonymization", {"all", "anonymize"}},
    {"EnableSendTo", {"all", "send"}},
    {"EnableApiViewMenu", {"all", "api-view"}},
    {"EnableSettings", {"all", "settings"}},
    {"EnableShares", {"all", "share"}},
    {"EnableEditLabels", {"all", "edit-labels"}},
    {"EnablePermissionsEdition", {"admin-permissions"}},
  };

  // Every option of the table switched on, so that narrowing is visible for each of them.
  const char* const kAllOptionsOn =
    R"({"UiOptions": {"EnableStudyList": true, "EnableViewerQuickButton": true, "EnableReportQuickButton": true,
        "EnableUpload": true, "EnableAddSeries": true, "EnableDicomModalities": true,
        "EnableDeleteResources": true, "EnableDownloadZip": true, "EnableDownloadDicomDir": true,
        "EnableDownloadDicomFile": true, "EnableModification": true, "EnableAnonymization": true,
        "EnableSendTo": true, "EnableApiViewMenu": true, "EnableSettings": true, "EnableShares": true,
        "EnableEditLabels": true, "EnableLinkToLegacyUi": true}})";

  // A bare member without outer braces, because it is passed as the other sections placed beside
  // the plugin's own. "WebServiceRootUrl" is what brings user profiles into play here: the test
  // that gives only a token validation URL expects no "Profile".
  const char* const kAuthorizationWithProfiles =
    R"("Authorization": {"WebServiceRootUrl": "http://127.0.0.1:1/auth", "CheckedLevel": "studies"})";
}

class ConfigurationApiTest : public PluginTest
{
protected:
  // Starts with the given section and siblings, and reports the host as started.
  void Start(const std::string& section, const std::string& otherSections,
             const std::string& plugins)
  {
    // The "/plugins" answer must be in place before NotifyStarted, because the sibling description
    // is taken when the start is reported, not at each request.
    Restart(WithSection(section, otherSections));
    Host().AnswerGet("/plugins", plugins);
    InitializeOrFail();
    // ASSERT_EQ leaves only this helper. A start that fails is recorded, but the calling test goes
    // on to its own checks.
    ASSERT_EQ(0, NotifyStarted());
  }

  // The same with the access-control extension serving user profiles.
  void StartWithProfiles(const std::string& section, const std::string& profile,
                         const std::string& roles = "")
  {
    Restart(WithSection(section, kAuthorizationWithProfiles));
    Host().AnswerGet("/plugins", R"(["authorization"])");
    Host().AnswerGet("/auth/user/profile", profile);
    // Without a roles text the route stays unanswered, and tests rely on that to see permissions
    // edition stay off.
    if (!roles.empty())
    {
      Host().AnswerGet("/auth/settings/roles", roles);
    }
    InitializeOrFail();
    ASSERT_EQ(0, NotifyStarted());
  }

  Json::Value GetConfiguration(const FakeHostTesting::HeaderList& headers = {})
  {
    // The checks below are EXPECT and not ASSERT, since a fatal assertion cannot be used in a
    // function that returns a value. After a failed request the body is therefore still parsed.
    const RouteAnswer answer = Get("/ui/api/configuration", headers);
    EXPECT_EQ(0, answer.result);
    EXPECT_EQ("application/json", answer.mimeType);
    return ParseJson(answer.body);
  }
};

// NotifyStarted is left out on purpose: until it runs, the siblings are unknown and "Plugins" is
// null rather than an empty object.
TEST_F(ConfigurationApiTest, BeforeTheHostHasStarted)
{
  InitializeOrFail();

  const RouteAnswer answer = Get("/ui/api/configuration");
  EXPECT_EQ("application/json", answer.mimeType);
  EXPECT_NE(std::string::npos, answer.body.find("\n   \""))
    << "styled text, three spaces per level";

  const Json::Value configuration = ParseJson(answer.body);
  const Json::Value defaults = DefaultSettings();

  // Built from the defaults plus the one member the answer adds, so a changed default token
  // setting needs no edit here.
  Json::Value expectedTokens = defaults["Tokens"];
  expectedTokens["RequiredForLinks"] = false;

  // getMemberNames returns the names sorted, so this list must stay in alphabetical order. It is
  // also exact: one more member in the answer fails the test.
  EXPECT_EQ(
    (std::vector<std::string>{"HasCustomLogo", "Keycloak", "Plugins", "Tokens", "UiOptions"}),
    configuration.getMemberNames());
  // Reading an absent member also gives null, so this check means something only together with the
  // list of names above.
  EXPECT_TRUE(configuration["Plugins"].isNull());
  EXPECT_EQ(defaults["UiOptions"], configuration["UiOptions"]);
  EXPECT_EQ(expectedTokens, configuration["Tokens"]);
  EXPECT_EQ(false, configuration["HasCustomLogo"].asBool());
  EXPECT_TRUE(configuration["Keycloak"].isNull());
}

TEST_F(ConfigurationApiTest, ThePreLoginAnswerCarriesKeycloakOnly)
{
  InitializeOrFail();
  const RouteAnswer off = Get("/ui/api/pre-login-configuration");
  EXPECT_EQ("application/json", off.mimeType);
  EXPECT_EQ(ParseJson(R"({"Keycloak": null})"), ParseJson(off.body));

  // "Extra" is no known setting; it shows that the administrator's object is handed on whole and
  // not member by member.
  Restart(WithSection(R"({"Keycloak": {"Enable": true, "Url": "https://id.example/", "Realm": "r",
                                       "ClientId": "c", "Extra": [1]}})"));
  InitializeOrFail();
  const Json::Value expected =
    ParseJson(R"({"Enable": true, "Url": "https://id.example/", "Realm": "r",
                                             "ClientId": "c", "Extra": [1]})");
  EXPECT_EQ(expected, ParseJson(Get("/ui/api/pre-login-configuration").body)["Keycloak"]);
  EXPECT_EQ(expected, GetConfiguration()["Keycloak"]);
  // Neither route has sent a request with forwarded headers, which is how the roles and the
  // profile are fetched.
  EXPECT_TRUE(Host().Calls(MorvanePluginService_RestApiGetWithHeaders).empty());
}

TEST_F(ConfigurationApiTest, AKeycloakSettingWithoutAnEnableMemberIsSwitchedOff)
{
  // "Keycloak": false replaces the defaults' object whole; it has no "Enable" to read.
  for (const char* keycloak : {"false", "true", "null", "\"on\"", "[true]", "{}"})
  {
    // Each text is pasted in as raw JSON, so "\"on\"" is a string and null an explicit null. "{}"
    // is the one value merged into the defaults' object instead of replacing it, and there the
    // switch stays at its default, off.
    Restart(WithSection(std::string("{\"Keycloak\": ") + keycloak + "}"));
    InitializeOrFail();

    const RouteAnswer preLogin = Get("/ui/api/pre-login-configuration");
    EXPECT_EQ(0, preLogin.result) << keycloak;
    EXPECT_EQ(ParseJson(R"({"Keycloak": null})"), ParseJson(preLogin.body)) << keycloak;
    EXPECT_TRUE(GetConfiguration()["Keycloak"].isNull()) << keycloak;
  }
}

TEST_F(ConfigurationApiTest, AKeycloakSwitchThatIsNotABooleanFailsTheRequest)
{
  // Initialization still succeeds with this value. The string is only converted to a boolean when
  // a request is answered, so the error shows up as the result of the route.
  Restart(WithSection(R"({"Keycloak": {"Enable": "maybe"}})"));
  InitializeOrFail();
  EXPECT_EQ(Morvane::ErrorCode_PluginEngine, Get("/ui/api/pre-login-configuration").result);
}

TEST_F(ConfigurationApiTest, OhifViewer3IsOfferedWhenItsExtensionIsLoaded)
{
  // Each row holds the section, the loaded extensions and the expected option. An explicit true or
  // false beats detection; with no setting, the option follows whether "ohif" is loaded.
  const std::tuple<const char*, const char*, bool> cases[] = {
    {"{}", R"(["ohif"])", true},
    {R"({"UiOptions": {"EnableOpenInOhifViewer3": false}})", R"(["ohif"])", false},
    {R"({"UiOptions": {"EnableOpenInOhifViewer3": true}})", R"(["dicom-web"])", true},
    {"{}", R"(["dicom-web"])", false},
  };

  for (const auto& c : cases)
  {
    Start(std::get<0>(c), "", std::get<1>(c));
    EXPECT_EQ(std::get<2>(c), GetConfiguration()["UiOptions"]["EnableOpenInOhifViewer3"].asBool())
      << std::get<0>(c) << " " << std::get<1>(c);
  }
}

TEST_F(ConfigurationApiTest, LogoAndTitleMembers)
{
  TemporaryDirectory directory;
  // A configured path must exist when the settings are read, or reading is refused, so the file is
  // written before the restart.
  const std::string logo = directory.WriteFile("logo.png", "png");

  // A null pointer means that the member must be absent. Either a path or a URL sets
  // "HasCustomLogo", but the path row expects no "CustomLogoUrl".
  const std::tuple<std::string, bool, const char*, const char*> cases[] = {
    {"{}", false, nullptr, nullptr},
    {"{\"CustomLogoPath\": \"" + logo + "\"}", true, nullptr, nullptr},
    {R"({"CustomLogoUrl": "https://example.org/logo.png", "CustomTitle": "Archive"})", true,
     "https://example.org/logo.png", "Archive"},
  };

  for (const auto& c : cases)
  {
    Restart(WithSection(std::get<0>(c)));
    InitializeOrFail();
    const Json::Value configuration = GetConfiguration();

    EXPECT_EQ(std::get<1>(c), configuration["HasCustomLogo"].asBool()) << std::get<0>(c);
    EXPECT_EQ(std::get<2>(c) != nullptr, configuration.isMember("CustomLogoUrl")) << std::get<0>(c);
    EXPECT_EQ(std::get<3>(c) != nullptr, configuration.isMember("CustomTitle")) << std::get<0>(c);
    // One guard serves both comparisons because each row gives the URL and the title together or
    // neither. A row with just one of them needs its own guard, as a null pointer must not be
    // compared with a string.
    if (std::get<2>(c) != nullptr)
    {
      EXPECT_EQ(std::get<2>(c), configuration["CustomLogoUrl"].asString());
      EXPECT_EQ(std::get<3>(c), configuration["CustomTitle"].asString());
    }
  }
}

TEST_F(ConfigurationApiTest, PermissionsNarrowTheOptionsOfAUserProfile)
{
  // These four profiles come first: full rights, a mixture, no rights at all, and near misses that
  // must grant nothing.
  std::vector<std::set<std::string>> profiles = {
    {"all"},
    {"view", "download"},
    {},
    {"VIEW", "al", "all "},  // exact, case-sensitive, whole-string comparison
  };
  // Each permission alone, so that every row's alternatives are exercised.
  for (const auto& row : kPermissionTable)
  {
    for (const std::string& permission : row.second)
    {
      // "all" already has its own profile above. Each of the 18 rows adds one other permission, so
      // 22 profiles are run, some of them repeated: "view" alone comes from three rows.
      if (permission != "all")
      {
        profiles.push_back({permission});
      }
    }
  }

  for (const std::set<std::string>& permissions : profiles)
  {
    Json::Value profile;
    profile["name"] = "someone";
    // Set explicitly so that the empty profile carries [] and not null. A profile whose
    // "permissions" is no list fails the whole request instead of narrowing the options.
    profile["permissions"] = Json::arrayValue;
    for (const std::string& permission : permissions)
    {
      profile["permissions"].append(permission);
    }

    // The roles document has a role in it, so "EnablePermissionsEdition" can be switched on and
    // depends on the permission alone. Without such a document it would be false for every
    // profile.
    std::string profileText = profile.toStyledString();
    StartWithProfiles(kAllOptionsOn, profileText,
                      R"({"roles": {"doctor": {"permissions": ["all"]}}})");

    const Json::Value configuration = GetConfiguration();
    const Json::Value& options = configuration["UiOptions"];
    const std::string label = ::testing::PrintToString(permissions);

    for (const auto& row : kPermissionTable)
    {
      // One matching permission is enough. For {"view", "download"} the study list, both quick
      // buttons and the three download options stay on, while "EnableUpload" becomes false because
      // its row holds only "all" and "upload".
      bool granted = false;
      for (const std::string& permission : permissions)
      {
        granted = granted || row.second.count(permission) > 0;
      }
      EXPECT_EQ(granted, options[row.first].asBool()) << label << ": " << row.first;
    }

    // This option is on in the section and has no row in the table: having a profile at all
    // switches it off, even for a user with "all".
    EXPECT_FALSE(options["EnableLinkToLegacyUi"].asBool()) << label;
    EXPECT_TRUE(configuration["Tokens"]["RequiredForLinks"].asBool());
    EXPECT_EQ(profile, configuration["Profile"]) << label;
  }
}

TEST_F(ConfigurationApiTest, PermissionsNeverSwitchOnWhatTheAdministratorSwitchedOff)
{
  // No roles text is given, so the roles route does not answer. "EnableDeleteResources" is left at
  // its default and proves that "all" was really applied.
  StartWithProfiles(R"({"UiOptions": {"EnableUpload": false, "EnableDownloadDicomDir": false}})",
                    R"({"permissions": ["all"]})");

  const Json::Value options = GetConfiguration()["UiOptions"];
  EXPECT_FALSE(options["EnableUpload"].asBool());
  EXPECT_FALSE(options["EnableDownloadDicomDir"].asBool());
  EXPECT_TRUE(options["EnableDeleteResources"].asBool());
  // No roles route: permissions cannot be edited, whatever the user holds.
  EXPECT_FALSE(options["EnablePermissionsEdition"].asBool());
}

TEST(UpdateUiOptions, TheOptionStaysOnlyWhenConfiguredAndGranted)
{
  const std::list<std::string> permissions = {"view", "download"};
  // The last argument lists alternatives separated by "|", and one of them is enough: "all|view"
  // is granted through "view". An empty list of alternatives grants nothing.
  const std::tuple<const char*, const char*, bool> cases[] = {
    {"true", "all|view", true}, {"false", "all|view", false}, {"null", "all|view", false},
    {"true", "upload", false},  {"true", "download", true},   {"true", "", false},
  };

  for (const auto& c : cases)
  {
    Json::Value option = ParseJson(std::get<0>(c));
    Lumora::UpdateUiOptions(option, permissions, std::get<1>(c));
    // The comparison is with a JSON boolean, so a null option must come out as false and not stay
    // null.
    EXPECT_EQ(Json::Value(std::get<2>(c)), option) << std::get<0>(c) << " " << std::get<1>(c);
  }

  // A user without permissions loses an option that is switched on, even one that "all" would
  // keep.
  Json::Value option = true;
  Lumora::UpdateUiOptions(option, {}, "all");
  EXPECT_FALSE(option.asBool());
}

TEST_F(ConfigurationApiTest, TheRolesDocumentOverridesLabelsAndAllowsPermissionsEdition)
{
  // Each row holds the roles document, the expected labels and whether permissions can be edited.
  // An empty "available-labels" still replaces the configured labels with [], and only an absent
  // one keeps them. Empty "roles" turn editing off although the user holds "admin-permissions".
  const std::tuple<const char*, const char*, bool> cases[] = {
    {R"({"available-labels": ["a", "b"], "roles": {"doctor": {"permissions": ["all"], "authorized-labels": ["*"]}}})",
     R"(["a", "b"])", true},
    {R"({"available-labels": [], "roles": {}})", "[]", false},
    {R"({"roles": {"x": {}}})", R"(["configured"])", true},
  };

  for (const auto& c : cases)
  {
    StartWithProfiles(R"({"UiOptions": {"AvailableLabels": ["configured"]}})",
                      R"({"permissions": ["all", "admin-permissions"]})", std::get<0>(c));

    const Json::Value options = GetConfiguration()["UiOptions"];
    EXPECT_EQ(ParseJson(std::get<1>(c)), options["AvailableLabels"]) << std::get<0>(c);
    EXPECT_EQ(std::get<2>(c), options["EnablePermissionsEdition"].asBool()) << std::get<0>(c);
  }

  // The line is searched for among all the info lines, so others may stand around it, but its text
  // must match exactly.
  const std::vector<std::string> infos = Infos();
  EXPECT_NE(
    infos.end(),
    std::find(infos.begin(), infos.end(),
              "Overriding \"Enable...\" in UiOptions with the permissions from the auth-service "
              "for this user-profile"));
}

TEST_F(ConfigurationApiTest, ARolesRouteThatRefusesTheUserIsSkipped)
{
  // With these three codes the roles document counts as not available to this user: the request
  // succeeds, the configured labels stay and editing is off. The next test shows that another code
  // is not forgiven.
  for (MorvanePluginErrorCode refusal :
       {Morvane::ErrorCode_UnknownResource, Morvane::ErrorCode_BadCredentials,
        Morvane::ErrorCode_Forbidden})
  {
    StartWithProfiles(R"({"UiOptions": {"AvailableLabels": ["configured"]}})",
                      R"({"permissions": ["all", "admin-permissions"]})");
    // Set after the start helper, so that initialization and the started notification run without
    // the refusal.
    Host().FailRest(MorvanePluginHttpMethod_Get, "/auth/settings/roles", refusal);

    const RouteAnswer answer = Get("/ui/api/configuration");
    EXPECT_EQ(0, answer.result) << refusal;
    const Json::Value options = ParseJson(answer.body)["UiOptions"];
    EXPECT_EQ(ParseJson(R"(["configured"])"), options["AvailableLabels"]) << refusal;
    EXPECT_FALSE(options["EnablePermissionsEdition"].asBool()) << refusal;
  }
}

TEST_F(ConfigurationApiTest, OtherFailuresOfTheAccessControlExtensionFailTheRequest)
{
  // The extension's own error code becomes the result of the route, with no translation.
  StartWithProfiles("{}", R"({"permissions": ["all"]})");
  Host().FailRest(MorvanePluginHttpMethod_Get, "/auth/settings/roles",
                  Morvane::ErrorCode_InternalError);
  EXPECT_EQ(Morvane::ErrorCode_InternalError, Get("/ui/api/configuration").result);

  // The same Forbidden that is forgiven on the roles route ends the request when it comes from the
  // profile route.
  StartWithProfiles("{}", R"({"permissions": ["all"]})");
  Host().FailRest(MorvanePluginHttpMethod_Get, "/auth/user/profile", Morvane::ErrorCode_Forbidden);
  EXPECT_EQ(Morvane::ErrorCode_Forbidden, Get("/ui/api/configuration").result);
}

TEST_F(ConfigurationApiTest, AProfileWithoutPermissionsFailsTheWholeAnswer)
{
  // In turn: no "permissions" member, a string in place of a list, a list with a number in it, and
  // a profile that is not an object. Not even one wrong element is skipped.
  for (const char* profile :
       {R"({"name": "x"})", R"({"permissions": "all"})", R"({"permissions": ["all", 3]})", "[]"})
  {
    StartWithProfiles("{}", profile);
    const RouteAnswer answer = Get("/ui/api/configuration");
    EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, answer.result) << profile;
    EXPECT_EQ(std::optional<std::string>("List of strings expected in field: permissions"),
              answer.errorDetails)
      << profile;
    // Nothing may have been sent before the profile is checked, or the browser would get a body
    // together with an error.
    EXPECT_EQ(0, answer.answerCount) << profile;
  }

  // No profile answered at all.
  StartWithProfiles("{}", "{}");
  // Unlike Forbidden, an unknown profile route does not pass its own code on. It ends like a
  // profile without permissions, in BadFileFormat.
  Host().FailRest(MorvanePluginHttpMethod_Get, "/auth/user/profile",
                  Morvane::ErrorCode_UnknownResource);
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, Get("/ui/api/configuration").result);
}

TEST_F(ConfigurationApiTest, TheBrowsersHeadersAreForwardedToTheAccessControlExtension)
{
  StartWithProfiles("{}", R"({"permissions": ["all"]})", R"({"roles": {}})");

  const FakeHostTesting::HeaderList headers = {
    {"authorization", "Bearer abc"}, {"token", "t1"}, {"Accept", "*/*"}};
  GetConfiguration(headers);

  // Exactly one request to each route, roles before profile. The indexes below depend on that
  // order.
  const auto calls = Host().Calls(MorvanePluginService_RestApiGetWithHeaders);
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("/auth/settings/roles", calls[0].Text(0));
  EXPECT_EQ("/auth/user/profile", calls[1].Text(0));

  // The recorded headers are expected in order of name and not as they were sent, so "Accept"
  // moves from last to first.
  const FakeHostTesting::HeaderList sorted = {
    {"Accept", "*/*"}, {"authorization", "Bearer abc"}, {"token", "t1"}};
  for (const auto& call : calls)
  {
    EXPECT_EQ(sorted, call.headers);
    EXPECT_EQ(1u, call.numbers.at(1)) << "routes of other extensions must answer";
  }
}

TEST_F(ConfigurationApiTest, WithoutAUserProfileTheAccessControlExtensionIsNotAsked)
{
  // The extension is loaded and configured, but with a token validation URL instead of a root URL,
  // so there is no profile to ask for.
  Start(
    "{}",
    R"("Authorization": {"WebServiceTokenValidationUrl": "http://127.0.0.1:1/v", "CheckedLevel": "studies"})",
    R"(["authorization"])");

  // The token is sent to show that a header alone does not cause a request to the extension.
  const Json::Value configuration = GetConfiguration({{"token", "t"}});
  EXPECT_FALSE(configuration.isMember("Profile"));
  EXPECT_FALSE(configuration["Tokens"]["RequiredForLinks"].asBool());
  EXPECT_TRUE(configuration["UiOptions"]["EnableLinkToLegacyUi"].asBool());
  EXPECT_TRUE(Host().Calls(MorvanePluginService_RestApiGetWithHeaders).empty());
}

TEST(ConfigurationAnswerCache, TheTextIsWrittenOncePerPublishedState)
{
  Lumora::ConfigurationAnswerCache cache;
  int writes = 0;
  // Each call numbers its text, so the text itself tells which writing produced it.
  auto write = [&writes]() { return "answer " + std::to_string(++writes); };

  auto first = std::make_shared<const Lumora::SiblingState>();
  const auto a = cache.Get(first, write);
  const auto b = cache.Get(first, write);
  EXPECT_EQ(1, writes);
  EXPECT_EQ("answer 1", *a);
  // Compares the returned pointers and not the characters: both requests must share one text.
  EXPECT_EQ(a, b) << "the very text is reused";

  // A new state, even one equal to the first, is a new answer; the old text is not kept for it.
  auto second = std::make_shared<const Lumora::SiblingState>();
  // The first state is still held here, so the two objects cannot have the same address and the
  // cache has to tell them apart.
  EXPECT_EQ("answer 2", *cache.Get(second, write));
  EXPECT_EQ("answer 2", *cache.Get(second, write));
  // Only the latest state's text is kept. Going back to the first state writes a third time
  // instead of finding "answer 1".
  EXPECT_EQ("answer 3", *cache.Get(first, write));
  EXPECT_EQ(3, writes);

  // A failed writing stores nothing; the next request writes again.
  auto third = std::make_shared<const Lumora::SiblingState>();
  // The throwing writer does not touch the counter, so the next good writing is number 4. Had the
  // failure been stored, no "answer 4" would appear.
  EXPECT_THROW(cache.Get(third, []() -> std::string { throw std::runtime_error("failed"); }),
               std::runtime_error);
  EXPECT_EQ("answer 4", *cache.Get(third, write));
}

TEST_F(ConfigurationApiTest, TheSharedAnswerFollowsTheSiblingState)
{
  Start("{}", "", R"(["dicom-web"])");
  const RouteAnswer first = Get("/ui/api/configuration");
  EXPECT_EQ(first.body, Get("/ui/api/configuration").body);
  EXPECT_FALSE(ParseJson(first.body)["Plugins"].isMember("ohif"));
  EXPECT_NE(std::string::npos, first.body.find("\n   \"")) << "still the styled text";

  // The host reports a start again with another extension loaded: the next answer says so.
  Host().AnswerGet("/plugins", R"(["dicom-web", "ohif"])");
  // The second notification publishes a new sibling state, and this is what retires the shared
  // text. Changing the fake's "/plugins" answer alone would not do it.
  ASSERT_EQ(0, NotifyStarted());
  const Json::Value renewed = GetConfiguration();
  EXPECT_TRUE(renewed["Plugins"].isMember("ohif"));
  EXPECT_TRUE(renewed["UiOptions"]["EnableOpenInOhifViewer3"].asBool());

  // Another start of the extension, with other settings, never sees the earlier text.
  Start(R"({"CustomTitle": "Second start"})", "", R"(["dicom-web", "ohif"])");
  EXPECT_EQ("Second start", GetConfiguration()["CustomTitle"].asString());
}

TEST_F(ConfigurationApiTest, AnAnswerNarrowedByAProfileIsNeverReused)
{
  // Between the two requests there is neither a restart nor a notification, so the sibling state
  // is unchanged. A text shared by state would hand the first user's profile and rights to the
  // second.
  StartWithProfiles(kAllOptionsOn, R"({"name": "first user", "permissions": ["all"]})");
  const Json::Value first = GetConfiguration({{"token", "first"}});
  EXPECT_EQ("first user", first["Profile"]["name"].asString());
  EXPECT_TRUE(first["UiOptions"]["EnableUpload"].asBool());

  // Only the profile answer changes. With "view" alone, "EnableUpload" has to go while
  // "EnableStudyList" stays.
  Host().AnswerGet("/auth/user/profile", R"({"name": "second user", "permissions": ["view"]})");
  const Json::Value second = GetConfiguration({{"token", "second"}});
  EXPECT_EQ("second user", second["Profile"]["name"].asString());
  EXPECT_FALSE(second["UiOptions"]["EnableUpload"].asBool());
  EXPECT_TRUE(second["UiOptions"]["EnableStudyList"].asBool());
}
