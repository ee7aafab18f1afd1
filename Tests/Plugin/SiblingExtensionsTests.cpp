/*
 * Checks how the extension discovers the host's other plugins and decides which are enabled. Most
 * tests configure a fake host, let it answer the plugin list, start the extension and send the
 * started notification, then read the published sibling state. Two tests skip the start and call
 * GetPluginsConfiguration directly, after setting up by hand the globals it depends on. The last
 * test covers the relative prefix calculation alone.
 */
#include "PluginTestSupport.h"

#include <PluginState.h>
#include <SiblingExtensions.h>

#include <MorvaneException.h>

using namespace LumoraTesting;

namespace
{
  const char* const kCheckedLevelWarning =
    "When using LMA and the authorization plugin together, you must set "
    "'Authorization.CheckedLevel' to "
    "'studies'.  Unless you are using this morvane only to generate tokens.";

  // One plugin in the list, the configuration around it, and whether it must come out as enabled.
  struct SiblingCase
  {
    const char* identifier;
    const char* sections;  // top-level members of the host's configuration, without braces
    bool enabled;
  };

  // Several rules appear side by side. Some plugins need only their section, provided it is an
  // object; some need a switch inside it; "gdcm" is on unless switched off; "tenant-gateway" needs
  // a non-empty server list. The catalog and blobs plugins of one database share a section but
  // follow different switches, so EnableIndex does not enable "mysql-blobs". An unknown identifier
  // counts as enabled.
  const SiblingCase kSiblingCases[] = {
    {"authorization", "", false},
    {"authorization", R"("Authorization": {"CheckedLevel": "studies"})", false},
    {"authorization", R"("Authorization": {"WebServiceTokenDecoderUrl": "x"})", true},
    {"S3 Object Store", "", false},
    {"S3 Object Store", R"("S3ObjectStore": {})", true},
    {"S3 Object Store", R"("S3ObjectStore": "not an object")", false},
    {"Azure Object Store", R"("AzureObjectStore": {})", true},
    {"GCS Object Store", R"("GcsObjectStore": {})", true},
    {"reach-checks", "", true},
    {"deferred-purge", "", false},
    {"deferred-purge", R"("DeferredPurge": {"Enable": true})", true},
    {"dicom-web", R"("DicomWeb": {})", false},
    {"dicom-web", R"("DicomWeb": {"Enable": true})", true},
    {"gdcm", "", true},
    {"gdcm", R"("Gdcm": {"Enable": false})", false},
    {"mysql-catalog", R"("MySQL": {"EnableIndex": true})", true},
    {"mysql-blobs", R"("MySQL": {"EnableIndex": true})", false},
    {"mysql-blobs", R"("MySQL": {"EnableStorage": true})", true},
    {"odbc-catalog", R"("Odbc": {"EnableIndex": true})", true},
    {"odbc-blobs", R"("Odbc": {"EnableStorage": true})", true},
    {"postgresql-catalog", R"("PostgreSQL": {"EnableIndex": true})", true},
    {"postgresql-blobs", R"("PostgreSQL": {})", false},
    {"ravelo-viewer", R"("ClassicViewer": {})", true},
    {"ravelo-viewer", "", false},
    {"python", R"("PythonScript": "/etc/morvane/script.py")", true},
    {"python", "", false},
    {"folder-server", R"("FolderServer": {})", true},
    {"tiber-viewer", "", true},
    {"volview", "", true},
    {"tcia", R"("Tcia": {"Enable": true})", true},
    {"tcia", "", false},
    {"peer-accelerator", "", true},
    {"basic-viewer", "", true},
    {"worklist-provider", R"("WorklistProvider": {"Enable": true})", true},
    {"worklist-provider", "", false},
    {"slidescope", "", true},
    {"tenant-gateway", R"("TenantGateway": {"Servers": []})", false},
    {"tenant-gateway", R"("TenantGateway": {"Servers": [{"Url": "x"}]})", true},
    {"tenant-gateway", "", false},
    {"an-extension-of-our-own", "", true},
    {"Gdcm", R"("Gdcm": {"Enable": false})", true},  // identifiers are compared exactly
  };
}

// Adds the sequence of start and started notification to the fixture, returning the sibling
// configuration that results.
class SiblingExtensionsTest : public PluginTest
{
protected:
  // Initializes with the root and sections, lists the plugins and reports the host as started.
  Json::Value Discover(const std::string& plugins, const std::string& sections = "",
                       const std::string& root = "/ui/")
  {
    // The root is inserted into the JSON text unescaped, so it must not contain quotes or
    // backslashes.
    const std::string lumora = "{\"Root\": \"" + root + "\"}";
    Restart(WithSection(lumora, sections));
    // The answer has to be registered on the new host after Restart and before the notification
    // that triggers the query.
    Host().AnswerGet("/plugins", plugins);
    return Started();
  }

  // Separate from Discover for tests that need further answers or failures registered between
  // Restart and the start.
  Json::Value Started()
  {
    EXPECT_EQ(0, Initialize());
    EXPECT_EQ(0, NotifyStarted());
    // Returned by value, so the result stays usable after a later Restart has reset the state.
    return Lumora::ReadSiblingState()->pluginsConfiguration_;
  }
};

TEST_F(SiblingExtensionsTest, EachKnownExtensionIsEnabledByItsRule)
{
  for (const SiblingCase& c : kSiblingCases)
  {
    // For "gdcm" this gives ["gdcm"], a list with a single plugin, so that no other entry can
    // influence the result.
    const std::string plugins = std::string("[\"") + c.identifier + "\"]";
    const Json::Value result = Discover(plugins, c.sections);

    // Disabled plugins must be present too, with "Enabled" set to false instead of being left out.
    ASSERT_TRUE(result.isMember(c.identifier)) << c.identifier;
    EXPECT_EQ(c.enabled, result[c.identifier]["Enabled"].asBool())
      << c.identifier << " with " << c.sections;
  }
}

TEST_F(SiblingExtensionsTest, TheHostsDescriptionIsKeptAndItsRootMadeRelative)
{
  // The prefix has one "../" per component of the root. Under "/my/ui/", "../viewer/index.html"
  // therefore becomes "../../../viewer/index.html". Under "/" the prefix is empty and the address
  // stays as it was, and an empty address stays empty instead of turning into a bare prefix.
  const std::tuple<const char*, const char*, const char*> cases[] = {
    {"/ui/", "../viewer/index.html", "../../viewer/index.html"},
    {"/my/ui/", "../viewer/index.html", "../../../viewer/index.html"},
    {"/", "/viewer/index.html", "/viewer/index.html"},
    {"/my/ui/", "", ""},
  };

  for (const auto& c : cases)
  {
    Restart(WithSection(std::string("{\"Root\": \"") + std::get<0>(c) + "\"}"));
    Host().AnswerGet("/plugins", R"(["explorer.js", "viewer", "bare"])");
    Host().AnswerGet("/plugins/viewer",
                     std::string(R"({"ID": "viewer", "Version": "2.1", "RootUri": ")") +
                       std::get<1>(c) + R"(", "Description": "A viewer"})");
    const Json::Value result = Started();

    // "explorer.js" is listed by the host but must not appear. Member names come back sorted,
    // which puts "bare" before "viewer" although it was listed after it.
    EXPECT_EQ((std::vector<std::string>{"bare", "viewer"}), result.getMemberNames())
      << std::get<0>(c);
    // The whole object is compared: the host's own fields pass through unchanged, apart from the
    // address and the added "Enabled".
    EXPECT_EQ(ParseJson(std::string(R"({"ID": "viewer", "Version": "2.1", "RootUri": ")") +
                        std::get<2>(c) + R"(", "Description": "A viewer", "Enabled": true})"),
              result["viewer"])
      << std::get<0>(c);

    // No description from the host: the entry still exists.
    EXPECT_EQ(ParseJson(R"({"Enabled": true})"), result["bare"]);
  }
}

// The result must be null and not an empty object. A failed query gives the same result as an
// empty list, and the notification still returns 0, as Started expects.
TEST_F(SiblingExtensionsTest, NothingListedGivesNull)
{
  EXPECT_TRUE(Discover(R"(["explorer.js"])").isNull());
  EXPECT_TRUE(Discover("[]").isNull());

  Restart("{}");
  Host().FailRest(MorvanePluginHttpMethod_Get, "/plugins", Morvane::ErrorCode_UnknownResource);
  EXPECT_TRUE(Started().isNull());
}

TEST_F(SiblingExtensionsTest, OhifTellsItsDataSource)
{
  // Only the exact text "dicom-web" selects that source. A missing section, a missing option or
  // different capitals fall back to "dicom-json".
  const std::pair<const char*, const char*> cases[] = {
    {"", "dicom-json"},
    {R"("OHIF": {"DataSource": "dicom-web"})", "dicom-web"},
    {R"("OHIF": {"DataSource": "dicom-json"})", "dicom-json"},
    {R"("OHIF": {"DataSource": "DICOM-WEB"})", "dicom-json"},
    {R"("OHIF": {})", "dicom-json"},
  };

  for (const auto& c : cases)
  {
    const Json::Value ohif = Discover(R"(["ohif"])", c.first)["ohif"];
    EXPECT_TRUE(ohif["Enabled"].asBool());
    EXPECT_EQ(c.second, ohif["DataSource"].asString()) << c.first;
  }
}

TEST_F(SiblingExtensionsTest, TheAccessControlExtensionSetsTheUserProfileFlag)
{
  struct Case
  {
    const char* section;
    bool enabled;
    bool profiles;
    bool warned;
  };
  // Enabling needs one of the service addresses, and the profile flag needs the root or the user
  // profile address; a token validation address alone enables the plugin without profiles. The
  // warning depends only on CheckedLevel differing from "studies", so it appears for a disabled
  // plugin as well.
  const Case cases[] = {
    {R"("Authorization": {"WebServiceRootUrl": "http://a/"})", true, true, true},
    {R"("Authorization": {"WebServiceUserProfileUrl": "http://a/p", "CheckedLevel": "studies"})",
     true, true, false},
    {R"("Authorization": {"WebServiceTokenValidationUrl": "http://a/v", "CheckedLevel": "studies"})",
     true, false, false},
    {R"("Authorization": {"CheckedLevel": "series"})", false, false, true},
    {"", false, false, true},
  };

  for (const Case& c : cases)
  {
    const Json::Value result = Discover(R"(["authorization"])", c.section);
    EXPECT_EQ(c.enabled, result["authorization"]["Enabled"].asBool()) << c.section;
    EXPECT_EQ(c.profiles, Lumora::ReadSiblingState()->hasUserProfile_) << c.section;

    const std::vector<std::string> warnings = Warnings();
    // The start logs a warning of its own about the root, so the line is searched for instead of
    // comparing the whole list.
    const bool warned =
      std::find(warnings.begin(), warnings.end(), kCheckedLevelWarning) != warnings.end();
    EXPECT_EQ(c.warned, warned) << c.section;
  }
}

TEST_F(SiblingExtensionsTest, WithoutTheAccessControlExtensionTheFlagKeepsItsValue)
{
  Restart("{}");
  Host().AnswerGet("/plugins", R"(["dicom-web"])");
  // The configuration object created below is given no host, so the global context has to be
  // stored first.
  UseHostDirectly();
  Lumora::lmaBaseUrl_ = "/ui/";
  Lumora::morvaneFullConfiguration_.reset(new MorvanePlugins::MorvaneConfiguration);

  // The flag is both input and output. Without the authorization plugin in the list the function
  // must leave it alone, which only shows when both starting values are tried.
  for (bool previous : {true, false})
  {
    bool flag = previous;
    Lumora::GetPluginsConfiguration(flag);
    EXPECT_EQ(previous, flag);
  }
}

TEST_F(SiblingExtensionsTest, AWronglyTypedOptionIsReportedWithItsPath)
{
  // The plugin is listed and its switch is a string, so evaluating the rule for "gdcm" has to fail
  // on the type.
  Restart(R"({"Gdcm": {"Enable": "no"}})");
  Host().AnswerGet("/plugins", R"(["gdcm"])");
  UseHostDirectly();
  Lumora::lmaBaseUrl_ = "/ui/";
  Lumora::morvaneFullConfiguration_.reset(new MorvanePlugins::MorvaneConfiguration);

  bool flag = false;
  try
  {
    Lumora::GetPluginsConfiguration(flag);
    // Reached only if the call returns normally; without this line a missing exception would go
    // unnoticed at this point.
    ADD_FAILURE() << "no exception";
  }
  catch (Morvane::MorvaneException& e)
  {
    EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, e.GetErrorCode());
  }
  // The message names the section and the option joined by a dot, and it must be the only error
  // logged.
  EXPECT_EQ(
    std::vector<std::string>{
      "The configuration option \"Gdcm.Enable\" is not a Boolean as expected"},
    Errors());
}

TEST(RelativePrefix, OneStepUpPerComponentOfTheRoot)
{
  // The root "/" has no component and needs no step up, so an address under it gets no prefix.
  EXPECT_EQ("", Lumora::GetRelativePrefix("/"));
  EXPECT_EQ("../", Lumora::GetRelativePrefix("/ui/"));
  EXPECT_EQ("../../", Lumora::GetRelativePrefix("/my/ui/"));
}
