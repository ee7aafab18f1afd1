/*
 * Checks how the settings are read from the host's configuration document and merged over the
 * defaults. MergeJson is run by itself on a table of small documents. ReadConfiguration is run
 * through the fixture, which restarts the fake host with a document and reads it without a full
 * initialization; the tests then inspect the variables of the Lumora namespace that the reading
 * fills, and the lines it logged. Further tests cover deprecated names, values of the wrong type
 * and files that do not exist.
 */
#include "PluginTestSupport.h"

#include <Configuration.h>
#include <PluginState.h>

#include <MorvaneException.h>

#include <json/value.h>

using namespace LumoraTesting;

namespace
{
  // The three documents are JSON texts, and "expected" is the target after the merge. The source
  // needs no such field, because it must come out unchanged in every case.
  struct MergeCase
  {
    const char* what;
    const char* target;
    const char* source;
    const char* expected;
  };

  // Merging goes deeper only where both sides hold an object; otherwise the source's value takes
  // the place of the target's. In the first row "c" turns from 1 into 10, while "d" and "e", which
  // the source does not name, survive.
  const MergeCase kMergeCases[] = {
    {"objects merge member by member at any depth", R"({"a": {"b": {"c": 1, "d": 2}, "e": 3}})",
     R"({"a": {"b": {"c": 10}}})", R"({"a": {"b": {"c": 10, "d": 2}, "e": 3}})"},
    {"arrays are replaced whole, never appended to",
     R"({"ShareDurations": [0, 7, 15, 30, 90, 365]})", R"({"ShareDurations": [1, 2]})",
     R"({"ShareDurations": [1, 2]})"},
    {"an explicit null replaces the default", R"({"DefaultLanguage": "en", "Keep": true})",
     R"({"DefaultLanguage": null})", R"({"DefaultLanguage": null, "Keep": true})"},
    {"members only the source has are added unchanged", R"({"a": 1})",
     R"({"Unknown": {"x": [1, {"y": 2}]}})", R"({"a": 1, "Unknown": {"x": [1, {"y": 2}]}})"},
    {"a scalar in the target is replaced by an object", R"({"a": 5})", R"({"a": {"b": 1}})",
     R"({"a": {"b": 1}})"},
    {"an object in the target is replaced by a scalar", R"({"a": {"b": 1}})", R"({"a": false})",
     R"({"a": false})"},
    {"a null in the target is replaced by an object", R"({"a": null})", R"({"a": {"b": 1}})",
     R"({"a": {"b": 1}})"},
    {"a source that is not an object changes nothing", R"({"a": 1})", R"([1, 2])", R"({"a": 1})"},
    {"a target that is not an object is left alone", R"([1])", R"({"a": 1})", R"([1])"},
  };
}

TEST(MergeJson, FollowsTheMergeRules)
{
  for (const MergeCase& c : kMergeCases)
  {
    Json::Value target = ParseJson(c.target);
    const Json::Value source = ParseJson(c.source);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a snapshot
    const Json::Value sourceBefore = source;

    Lumora::MergeJson(target, source);

    EXPECT_EQ(ParseJson(c.expected), target) << c.what;
    EXPECT_EQ(sourceBefore, source) << c.what;
  }
}

TEST(MergeJson, CopiesDeeplySoLaterEditsOfTheTargetLeaveTheSourceAlone)
{
  // It has to start as an empty object: a default-constructed value is null, and a target that is
  // not an object is left alone.
  Json::Value target = Json::objectValue;
  const Json::Value source = ParseJson(R"({"a": {"b": [1]}})");

  Lumora::MergeJson(target, source);
  // The target's list is now [1, 2]. If the merge had shared the array, the source would have two
  // elements as well.
  target["a"]["b"].append(2);

  EXPECT_EQ(1u, source["a"]["b"].size());
}

class ReadConfigurationTest : public PluginTest
{
protected:
  void Read(const std::string& configuration)
  {
    Restart(configuration);
    // Takes the place of InitializeOrFail, so that only the reading runs and its exceptions reach
    // the test directly.
    UseHostDirectly();
    Lumora::ReadConfiguration();
  }

  // Reads and expects the exception's code.
  void ReadAndExpectFailure(const std::string& configuration, Morvane::ErrorCode expected)
  {
    Restart(configuration);
    UseHostDirectly();
    try
    {
      Lumora::ReadConfiguration();
      // Reached only if nothing was thrown. An exception of another type is not caught below and
      // fails the test by itself.
      ADD_FAILURE() << "no exception for " << configuration;
    }
    catch (Morvane::MorvaneException& e)
    {
      EXPECT_EQ(expected, e.GetErrorCode()) << configuration;
    }
  }
};

TEST_F(ReadConfigurationTest, WithoutSectionTheDefaultsApply)
{
  // A "Lumora" member that is not an object counts as no section at all, and without any warning.
  for (const char* configuration :
       {"{}", R"({"Lumora": 5})", R"({"Lumora": [1]})", R"({"Other": {"Root": "/x/"}})"})
  {
    Read(configuration);
    EXPECT_EQ(DefaultSettings(), Lumora::pluginJsonConfiguration_) << configuration;
    EXPECT_EQ("light", Lumora::theme_);
    EXPECT_TRUE(Lumora::customCssPath_.empty());
    EXPECT_FALSE(Lumora::openInOhifV3IsExplicitelyDisabled);
    EXPECT_TRUE(Warnings().empty()) << configuration;
    EXPECT_TRUE(Errors().empty()) << configuration;
    // Fatal, because the next line dereferences the pointer.
    ASSERT_TRUE(Lumora::morvaneFullConfiguration_);
    EXPECT_EQ(ParseJson(configuration), Lumora::morvaneFullConfiguration_->GetJson());
  }
}

TEST_F(ReadConfigurationTest, TheSectionIsMergedOverTheDefaults)
{
  Read(WithSection(
    R"({"Root": "/my-ui/", "UiOptions": {"EnableUpload": false, "ShareDurations": [1, 2],
                       "MyOwnOption": "kept"}})"));

  // Starts from the complete defaults and changes just what the section names, so comparing whole
  // documents also proves that no other default was touched. "MyOwnOption" shows that unknown
  // members are kept.
  Json::Value expected = DefaultSettings();
  expected["Root"] = "/my-ui/";
  expected["UiOptions"]["EnableUpload"] = false;
  expected["UiOptions"]["ShareDurations"] = ParseJson("[1, 2]");
  expected["UiOptions"]["MyOwnOption"] = "kept";

  EXPECT_EQ(expected, Lumora::pluginJsonConfiguration_);
}

TEST_F(ReadConfigurationTest, ReadingAgainReplacesTheHostDocument)
{
  Read(WithSection(R"({"Root": "/a/"})"));
  Lumora::ReadConfiguration();
  // One call comes from Read and one from the line above: the document is fetched from the host
  // each time.
  EXPECT_EQ(2u, Host().Calls(MorvanePluginService_GetConfiguration).size());
  EXPECT_EQ("/a/", Lumora::morvaneFullConfiguration_->GetJson()["Lumora"]["Root"].asString());
}

namespace
{
  // Compared character for character, double spaces included, so this text and the logged one must
  // change together.
  const char* const kAnonimizationWarning =
    "You are still using the 'UiOptions.EnableAnonimization' configuration that has a typo.  "
    "You should use 'UiOptions.EnableAnonymization' instead.";

  const char* const kEmptyIfNoSearchWarning =
    "You are still using the 'UiOptions.StudyListEmptyIfNoSearch' configuration that is now "
    "deprecated a typo.  "
    "You should use 'UiOptions.StudyListContentIfNoSearch' instead.";

  // Only the members listed in the last field are compared, so a row can leave out what it does
  // not test.
  struct DeprecatedCase
  {
    const char* what;
    const char* uiOptions;
    std::vector<std::string> warnings;
    const char* expectedMembers;  // members of the merged UiOptions to compare
  };
}

TEST_F(ReadConfigurationTest, DeprecatedOptionNamesAreAcceptedWithAWarning)
{
  // A warning is due only when the old name takes effect. "StudyListEmptyIfNoSearch": true gives
  // the content option "empty", but false, or a content option given beside it, changes nothing
  // and logs nothing.
  const DeprecatedCase cases[] = {
    {"misspelled anonymization alone is copied and kept",
     R"({"EnableAnonimization": false})",
     {kAnonimizationWarning},
     R"({"EnableAnonimization": false, "EnableAnonymization": false})"},
    {"both spellings: the correct one wins, no warning",
     R"({"EnableAnonimization": false, "EnableAnonymization": true})",
     {},
     R"({"EnableAnonimization": false, "EnableAnonymization": true})"},
    {"empty-if-no-search true becomes the content option",
     R"({"StudyListEmptyIfNoSearch": true})",
     {kEmptyIfNoSearchWarning},
     R"({"StudyListEmptyIfNoSearch": true, "StudyListContentIfNoSearch": "empty"})"},
    {"empty-if-no-search false leaves the default",
     R"({"StudyListEmptyIfNoSearch": false})",
     {},
     R"({"StudyListEmptyIfNoSearch": false, "StudyListContentIfNoSearch": "most-recents"})"},
    {"the content option, when given, wins",
     R"({"StudyListEmptyIfNoSearch": true, "StudyListContentIfNoSearch": "most-recents"})",
     {},
     R"({"StudyListContentIfNoSearch": "most-recents"})"},
    {"both deprecated names at once",
     R"({"EnableAnonimization": true, "StudyListEmptyIfNoSearch": true})",
     {kAnonimizationWarning, kEmptyIfNoSearchWarning},
     R"({"EnableAnonymization": true, "StudyListContentIfNoSearch": "empty"})"},
  };

  for (const DeprecatedCase& c : cases)
  {
    Read(WithSection(std::string(R"({"UiOptions": )") + c.uiOptions + "}"));

    // The whole list is compared, so the order counts: with both old names present, the
    // anonymization warning comes first.
    EXPECT_EQ(c.warnings, Warnings()) << c.what;

    const Json::Value expected = ParseJson(c.expectedMembers);
    const Json::Value& merged = Lumora::pluginJsonConfiguration_["UiOptions"];
    for (const std::string& name : expected.getMemberNames())
    {
      EXPECT_EQ(expected[name], merged[name]) << c.what << ": " << name;
    }
  }
}

TEST_F(ReadConfigurationTest, OhifVersion3IsExplicitlyDisabledOnlyByFalse)
{
  // A missing option, a missing "UiOptions" and true all give the same result. The flag separates
  // a deliberate false from no choice, which the merged settings alone cannot show.
  const std::pair<const char*, bool> cases[] = {
    {R"({"Root": "/ui/"})", false},
    {R"({"UiOptions": {}})", false},
    {R"({"UiOptions": {"EnableOpenInOhifViewer3": true}})", false},
    {R"({"UiOptions": {"EnableOpenInOhifViewer3": false}})", true},
  };

  for (const auto& c : cases)
  {
    Read(WithSection(c.first));
    EXPECT_EQ(c.second, Lumora::openInOhifV3IsExplicitelyDisabled) << c.first;
  }
}

TEST_F(ReadConfigurationTest, AFlagThatIsNotABooleanFailsTheReading)
{
  for (const char* uiOptions :
       {R"({"StudyListEmptyIfNoSearch": "yes"})", R"({"EnableOpenInOhifViewer3": [false]})"})
  {
    // The steps of Read are written out here so that only the reading itself stands inside the
    // assertion.
    Restart(WithSection(std::string(R"({"UiOptions": )") + uiOptions + "}"));
    UseHostDirectly();
    EXPECT_ANY_THROW(Lumora::ReadConfiguration()) << uiOptions;
  }
}

TEST_F(ReadConfigurationTest, CustomSettingsComeFromTheAdministratorsSectionOnly)
{
  TemporaryDirectory directory;
  // All three files have to exist, because reading stops at the first path that does not.
  const std::string css = directory.WriteFile("custom.css", "body {}");
  const std::string logo = directory.WriteFile("logo.png", "png");
  const std::string icon = directory.WriteFile("icon.svg", "<svg/>");

  // The paths are pasted into the JSON text without escaping, so they must not contain quotes or
  // backslashes.
  Read(WithSection("{\"CustomCssPath\": \"" + css + "\", \"CustomLogoPath\": \"" + logo +
                   "\", \"CustomFavIconPath\": \"" + icon +
                   "\", \"CustomLogoUrl\": \"https://example.org/l.png\"," +
                   " \"CustomTitle\": \"My archive\", \"Theme\": \"dark\"}"));

  EXPECT_EQ(css, Lumora::customCssPath_);
  EXPECT_EQ(logo, Lumora::customLogoPath_);
  EXPECT_EQ(icon, Lumora::customFavIconPath_);
  EXPECT_EQ("https://example.org/l.png", Lumora::customLogoUrl_);
  EXPECT_EQ("My archive", Lumora::customTitle_);
  EXPECT_EQ("dark", Lumora::theme_);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ReadConfigurationTest, ThemeAndStringsOfAnotherShapeAreIgnored)
{
  // Pairs of raw JSON and the resulting theme. Only the exact lower-case "dark" has an effect;
  // another spelling, an unknown name or a number gives "light".
  const std::pair<const char*, const char*> themes[] = {
    {R"("dark")", "dark"},  {R"("Dark")", "light"}, {R"("light")", "light"},
    {R"("blue")", "light"}, {R"(1)", "light"},
  };
  for (const auto& theme : themes)
  {
    Read(WithSection(std::string(R"({"Theme": )") + theme.first + "}"));
    EXPECT_EQ(theme.second, Lumora::theme_) << theme.first;
  }

  // A path of the wrong type is treated as not given. It is not looked up, so no missing file is
  // reported.
  Read(WithSection(R"({"CustomTitle": 12, "CustomLogoUrl": ["x"], "CustomCssPath": false})"));
  EXPECT_TRUE(Lumora::customTitle_.empty());
  EXPECT_TRUE(Lumora::customLogoUrl_.empty());
  EXPECT_TRUE(Lumora::customCssPath_.empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ReadConfigurationTest, AMissingCustomFileIsRefusedWithItsOwnLine)
{
  TemporaryDirectory directory;
  const std::string missing = directory.Path() + "/missing";

  for (const char* key : {"CustomCssPath", "CustomLogoPath", "CustomFavIconPath"})
  {
    // An empty string is still a path the administrator gave. It is refused like a missing file,
    // and its error line simply ends after the colon.
    for (const std::string& path : {missing, std::string()})
    {
      ReadAndExpectFailure(WithSection(std::string("{\"") + key + "\": \"" + path + "\"}"),
                           Morvane::ErrorCode_InexistentFile);
      EXPECT_EQ(
        std::vector<std::string>{"Unable to accesss the '" + std::string(key) + "': " + path},
        Errors());
    }
  }
}

TEST_F(ReadConfigurationTest, ADirectoryCountsAsExisting)
{
  TemporaryDirectory directory;
  // The check asks whether the path exists, not whether it is a regular file.
  Read(WithSection("{\"CustomLogoPath\": \"" + directory.Path() + "\"}"));
  EXPECT_EQ(directory.Path(), Lumora::customLogoPath_);
}

TEST_F(ReadConfigurationTest, TheFirstMissingFileStopsTheReading)
{
  TemporaryDirectory directory;
  const std::string logo = directory.WriteFile("logo.png", "png");

  // The logo exists and the theme and title are valid, so each would be taken over if the reading
  // got that far. The style sheet is checked before them and its failure ends everything.
  ReadAndExpectFailure(
    WithSection("{\"CustomCssPath\": \"/nonexistent/custom.css\", \"CustomLogoPath\": \"" + logo +
                "\", \"Theme\": \"dark\", \"CustomTitle\": \"T\"}"),
    Morvane::ErrorCode_InexistentFile);

  // These variables still hold their starting values, which shows that they are filled only after
  // the style sheet has passed.
  EXPECT_TRUE(Lumora::customLogoPath_.empty());
  EXPECT_EQ("light", Lumora::theme_);
  EXPECT_TRUE(Lumora::customTitle_.empty());
}
