/*
 * Checks how MorvaneConfiguration reads typed options out of JSON text served by a fake host. The
 * fixture installs one document before each test, and the tests work on the whole of it or on its
 * "Lumora" section. A value of the wrong type must throw and log one line with the option's dotted
 * path, while an absent option falls back without any log. The fake host records its calls and
 * buffers, so the tests can also count releases, and the tables clear those records between rows
 * to keep one case out of the next.
 */
#include "AdapterFixture.h"

#include <functional>

using namespace MorvanePlugins;

namespace
{
  // The members are chosen as edge cases: wrong types, 0 and -1, a whole number written as a real,
  // a mixed list, duplicates, and sections two levels deep. Changing a value here changes results
  // expected far below; "Count", for instance, is expected both as 7u and as 7.0f.
  const char* const kDocument = R"({
    // The host's configuration text may carry comments.
    "Name" : "Morvane",
    "Lumora" : {
      "Root" : 12,               /* wrong type on purpose */
      "Enable" : "false",
      "Zero" : 0,
      "Minus" : -1,
      "Count" : 7,
      "Real" : 5.0,
      "Single" : "abc",
      "List" : ["a", 2, "c"],
      "Empty" : [],
      "Dup" : ["x", "y", "x"],
      "Dict" : {"k" : "v", "n" : 1},
      "Good" : {"k1" : "v1", "k2" : "v2"},
      "NotObject" : "text",
      "UiOptions" : { "Deep" : { "Flag" : 1 } }
    },
    "Peers" : []
  })";
}


class MorvaneConfigurationTest : public AdapterTest
{
protected:
  void SetUp() override
  {
    AdapterTest::SetUp();
    host_.SetConfiguration(std::string(kDocument));
  }

  // Gives the "Lumora" section as an object of its own, built from the extracted JSON plus the
  // path "Lumora", so that an option such as "Root" is reported as "Lumora.Root".
  MorvaneConfiguration Lumora()
  {
    MorvaneConfiguration root;
    // Passing false starts from an empty object without asking the host for its configuration.
    MorvaneConfiguration section(false);
    root.GetSection(section, "Lumora");
    // Drops the records made by the loading above, so that a test starts counting from its own
    // calls.
    host_.ClearCalls();
    return MorvaneConfiguration(section.GetJson(), "Lumora");
  }
};


TEST_F(MorvaneConfigurationTest, LoadsTheWholeDocumentAndReleasesTheText)
{
  MorvaneConfiguration root;
  EXPECT_EQ("Morvane", root.GetStringValue("Name", ""));
  EXPECT_TRUE(root.IsSection("Lumora"));
  EXPECT_FALSE(root.IsSection("Peers"));  // an array is not a section
  // Comments in the text are skipped by the parser and must not show up as members.
  EXPECT_FALSE(root.GetJson().isMember("//"));
  // The text is allocated by the host and has to go back to it exactly once.
  EXPECT_EQ(1u, host_.Releases());

  auto calls = host_.Calls(MorvanePluginService_GetConfiguration);
  ASSERT_EQ(1u, calls.size());
  EXPECT_FALSE(calls[0].texts[0].has_value());  // null argument

  // The count stays at one below, which proves that this form did not contact the host.
  MorvaneConfiguration empty(false);
  EXPECT_TRUE(empty.GetJson().isObject());
  EXPECT_EQ(1u, host_.Calls(MorvanePluginService_GetConfiguration).size());
}


TEST_F(MorvaneConfigurationTest, LoadingFailures)
{
  const struct
  {
    // Each script puts the host in one faulty state; the lines are the complete error log
    // expected, in order.
    const char* name;
    std::function<void()> script;
    Morvane::ErrorCode code;
    std::vector<std::string> lines;  // beyond an exact line, "*" matches the reader's message
  } cases[] = {
    {"service fails",
     [this] { host_.FailService(MorvanePluginService_GetConfiguration, 1); },
     Morvane::ErrorCode_InternalError,
     {"Cannot access the Morvane configuration"}},
    {"null text",
     [this] { host_.SetConfiguration(std::nullopt); },
     Morvane::ErrorCode_InternalError,
     {"Cannot access the Morvane configuration"}},
    {"not an object",
     [this] { host_.SetConfiguration(std::string("[1, 2]")); },
     Morvane::ErrorCode_InternalError,
     {"Unable to read the Morvane configuration"}},
    {"invalid json",
     [this] { host_.SetConfiguration(std::string("{ \"a\" : ")); },
     Morvane::ErrorCode_BadFileFormat,
     {"*", "Cannot convert some memory buffer to JSON"}},
  };

  for (const auto& c : cases)
  {
    host_.ClearCalls();
    // Code 0 lifts the failure set by the first case. Without it the later cases would stop at the
    // service and never reach their own text.
    host_.FailService(MorvanePluginService_GetConfiguration, 0);
    c.script();
    EXPECT_EQ(c.code, ThrownCode([] { MorvaneConfiguration configuration; })) << c.name;

    auto errors = Errors();
    // Must be fatal: the loop below indexes c.lines with positions taken from errors.
    ASSERT_EQ(c.lines.size(), errors.size()) << c.name;
    for (size_t i = 0; i < errors.size(); i++)
    {
      if (c.lines[i] == "*")
      {
        // Position 0 means that the line begins with this prefix; the rest is worded by the JSON
        // reader and is left unchecked.
        EXPECT_EQ(0u, errors[i].find("Cannot parse JSON: ")) << c.name;
      }
      else
      {
        EXPECT_EQ(c.lines[i], errors[i]) << c.name;
      }
    }
    // Comparing the two counts, and not a fixed number, suits the failing service as well as the
    // texts that are read and then refused.
    EXPECT_EQ(host_.Allocations(), host_.Releases()) << c.name;
  }
}


// A plain TEST, so the fixture's SetUp does not run and no global context is registered by it. The
// constructor must throw before it logs or requests anything.
TEST(MorvaneConfigurationWithoutContext, RefusesToLoadSilently)
{
  FakeHostTesting::FakeHost host;
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls,
            ThrownCode([] { MorvaneConfiguration configuration; }));
  EXPECT_EQ(0u, host.CallCount());
}


TEST_F(MorvaneConfigurationTest, TypeErrorsNameTheDottedPath)
{
  const MorvaneConfiguration lumora = Lumora();

  // Calls that must throw, each with the one line it has to log. The lambdas capture by reference,
  // which is fine because the table and the section live in the same scope.
  const struct
  {
    const char* name;
    std::function<void()> call;
    const char* line;
  } cases[] = {
    {"string",
     [&] {
       std::string s;
       lumora.LookupStringValue(s, "Root");
     },
     "The configuration option \"Lumora.Root\" is not a string as expected"},
    {"string default", [&] { lumora.GetStringValue("Root", "/ui/"); },
     "The configuration option \"Lumora.Root\" is not a string as expected"},
    {"integer",
     [&] {
       int32_t i;
       // The value 5.0 is whole but written as a real, and that is enough to refuse it as an
       // integer.
       lumora.LookupIntegerValue(i, "Real");
     },
     "The configuration option \"Lumora.Real\" is not an integer as expected"},
    {"unsigned negative",
     [&] {
       uint32_t u;
       lumora.LookupUnsignedIntegerValue(u, "Minus");
     },
     "The configuration option \"Lumora.Minus\" is not a positive integer as expected"},
    {"boolean from text", [&] { lumora.GetBooleanValue("Enable", true); },
     "The configuration option \"Lumora.Enable\" is not a Boolean as expected"},
    {"boolean from number",
     [&] {
       bool b;
       // The number 0 is not taken for false; no conversion between numbers and Booleans takes
       // place.
       lumora.LookupBooleanValue(b, "Zero");
     },
     "The configuration option \"Lumora.Zero\" is not a Boolean as expected"},
    {"float", [&] { lumora.GetFloatValue("Single", 1.0f); },
     "The configuration option \"Lumora.Single\" is not an integer as expected"},
    {"list element",
     [&] {
       std::list<std::string> l;
       // The flag accepts a lone string in place of a list, but does not excuse the number 2 among
       // the elements.
       lumora.LookupListOfStrings(l, "List", true);
     },
     "The configuration option \"Lumora.List\" is not a list of strings as expected"},
    {"single refused",
     [&] {
       std::list<std::string> l;
       // The same "Single" is accepted in TypedValues, where the flag is true.
       lumora.LookupListOfStrings(l, "Single", false);
     },
     "The configuration option \"Lumora.Single\" is not a list of strings as expected"},
    {"set",
     [&] {
       std::set<std::string> s;
       // Even with the flag set, only a string can stand in for the list, so the number 7 is
       // refused.
       lumora.LookupSetOfStrings(s, "Count", true);
     },
     "The configuration option \"Lumora.Count\" is not a list of strings as expected"},
    {"dictionary not object",
     [&] {
       std::map<std::string, std::string> d;
       lumora.GetDictionary(d, "NotObject");
     },
     "The configuration option \"Lumora.NotObject\" is not an object as expected"},
    {"dictionary member",
     [&] {
       std::map<std::string, std::string> d;
       // One member that is not a string, here "n" with the value 1, refuses the whole dictionary.
       lumora.GetDictionary(d, "Dict");
     },
     "The configuration option \"Lumora.Dict\" is not a dictionary mapping strings to strings"},
    {"section",
     [&] {
       MorvaneConfiguration t(false);
       lumora.GetSection(t, "Single");
     },
     "The configuration section \"Lumora.Single\" is not an associative array as expected"},
    {"nested two levels",
     [&] {
       // The path grows by one name per call: "Lumora", then "Lumora.UiOptions", then
       // "Lumora.UiOptions.Deep", to which the option adds ".Flag".
       MorvaneConfiguration ui(false), deep(false);
       lumora.GetSection(ui, "UiOptions");
       ui.GetSection(deep, "Deep");
       deep.GetBooleanValue("Flag", false);
     },
     "The configuration option \"Lumora.UiOptions.Deep.Flag\" is not a Boolean as expected"},
  };

  for (const auto& c : cases)
  {
    host_.ClearCalls();
    EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, ThrownCode(c.call)) << c.name;
    // Comparing whole vectors also catches a second, unwanted line.
    EXPECT_EQ(std::vector<std::string>{c.line}, Errors()) << c.name;
  }
}


TEST_F(MorvaneConfigurationTest, AbsentOptionsAreNotErrors)
{
  const MorvaneConfiguration lumora = Lumora();

  // The starting values differ from zero, empty and false, so a lookup that wrote a default would
  // be noticed.
  std::string s = "kept";
  int32_t i = 3;
  uint32_t u = 4;
  bool b = true;
  float f = 2.5f;
  EXPECT_FALSE(lumora.LookupStringValue(s, "Missing"));
  EXPECT_FALSE(lumora.LookupIntegerValue(i, "Missing"));
  EXPECT_FALSE(lumora.LookupUnsignedIntegerValue(u, "Missing"));
  EXPECT_FALSE(lumora.LookupBooleanValue(b, "Missing"));
  EXPECT_FALSE(lumora.LookupFloatValue(f, "Missing"));
  EXPECT_EQ("kept", s);
  EXPECT_EQ(3, i);
  EXPECT_EQ(4u, u);
  EXPECT_TRUE(b);
  EXPECT_EQ(2.5f, f);

  EXPECT_EQ("/ui/", lumora.GetStringValue("Missing", "/ui/"));
  EXPECT_EQ(-5, lumora.GetIntegerValue("Missing", -5));
  EXPECT_FALSE(lumora.GetBooleanValue("Missing", false));

  // The list is emptied, the set is not.
  std::list<std::string> list{"old"};
  std::set<std::string> set{"old"};
  EXPECT_FALSE(lumora.LookupListOfStrings(list, "Missing", true));
  EXPECT_FALSE(lumora.LookupSetOfStrings(set, "Missing", true));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(std::set<std::string>{"old"}, set);

  // An absent dictionary reads as an empty one, and the former entry is lost.
  std::map<std::string, std::string> dictionary{{"old", "x"}};
  lumora.GetDictionary(dictionary, "Missing");
  EXPECT_TRUE(dictionary.empty());

  EXPECT_TRUE(Errors().empty());
}


TEST_F(MorvaneConfigurationTest, TypedValues)
{
  const MorvaneConfiguration lumora = Lumora();

  // Starts at 9 so that the 0 found is known to come from the document; 0 is the lowest value
  // accepted as unsigned.
  uint32_t zero = 9;
  EXPECT_TRUE(lumora.LookupUnsignedIntegerValue(zero, "Zero"));
  EXPECT_EQ(0u, zero);
  EXPECT_EQ(-1, lumora.GetIntegerValue("Minus", 0));
  EXPECT_EQ(7u, lumora.GetUnsignedIntegerValue("Count", 0));
  // An integer is accepted where a float is wanted, though not the reverse.
  EXPECT_EQ(7.0f, lumora.GetFloatValue("Count", 0));
  EXPECT_EQ(5.0f, lumora.GetFloatValue("Real", 0));

  std::list<std::string> list;
  EXPECT_TRUE(lumora.LookupListOfStrings(list, "Single", true));
  EXPECT_EQ(std::list<std::string>{"abc"}, list);
  // The flag matters only for a lone string; an empty array is a valid list and removes the "abc"
  // left by the previous call.
  EXPECT_TRUE(lumora.LookupListOfStrings(list, "Empty", false));
  EXPECT_TRUE(list.empty());

  // The elements before the one of the wrong type stay in the list.
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat,
            ThrownCode([&] { lumora.LookupListOfStrings(list, "List", true); }));
  EXPECT_EQ(std::list<std::string>{"a"}, list);

  // Once the option is present the old content is replaced, and "x", "y", "x" collapses to two
  // elements.
  std::set<std::string> set{"old"};
  EXPECT_TRUE(lumora.LookupSetOfStrings(set, "Dup", false));
  EXPECT_EQ((std::set<std::string>{"x", "y"}), set);

  std::map<std::string, std::string> dictionary;
  lumora.GetDictionary(dictionary, "Good");
  EXPECT_EQ((std::map<std::string, std::string>{{"k1", "v1"}, {"k2", "v2"}}), dictionary);
}


TEST_F(MorvaneConfigurationTest, SectionsCarryTheirPath)
{
  MorvaneConfiguration root;
  // The root has an empty path, so no dot is put in front of the name.
  EXPECT_EQ("Lumora", root.GetPath("Lumora"));

  // An absent section is no error: the target becomes an empty object that still knows its path
  // for later messages.
  MorvaneConfiguration missing(false);
  root.GetSection(missing, "Authorization");
  EXPECT_TRUE(missing.GetJson().isObject());
  EXPECT_EQ(0u, missing.GetJson().size());
  EXPECT_EQ("Authorization.Key", missing.GetPath("Key"));

  MorvaneConfiguration lumora(false), ui(false);
  root.GetSection(lumora, "Lumora");
  lumora.GetSection(ui, "UiOptions");
  EXPECT_EQ("Lumora.UiOptions.Deep", ui.GetPath("Deep"));
  EXPECT_TRUE(ui.IsSection("Deep"));

  // A refused section keeps the new path and the previous content.
  MorvaneConfiguration target(Json::Value("previous"), "Old");
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat,
            ThrownCode([&] { lumora.GetSection(target, "NotObject"); }));
  EXPECT_EQ("Lumora.NotObject.x", target.GetPath("x"));
  EXPECT_EQ("previous", target.GetJson().asString());

  // Just the refused section was logged; the missing one left no line.
  EXPECT_EQ(1u, Errors().size());
}
