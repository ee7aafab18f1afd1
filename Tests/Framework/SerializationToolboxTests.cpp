/*
 * Checks the readers that turn a JSON array of strings into a vector, a list or a set, both from
 * the value itself and from a named field of an object. ExpectBadFileFormat compares the error
 * code and the exact details, which name the field only in the second form. The documents in
 * kNotAListInField are run through the vector and the list readers, so both must refuse the same
 * inputs.
 */
#include "LogCapture.h"
#include "MorvaneException.h"
#include "SerializationToolbox.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <functional>
#include <memory>

using namespace Morvane;

namespace
{
  typedef std::vector<std::string> Strings;

  // The default settings of the builder accept a root that is a plain string, a number or null,
  // which several fixtures need. A broken fixture is reported without stopping the test.
  Json::Value Parse(const std::string& text)
  {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    {
      ADD_FAILURE() << "bad fixture: " << text << ": " << errors;
    }
    return value;
  }

  // Fails both when nothing is thrown and when the code or details differ. Another type of
  // exception is not caught here and reaches GoogleTest.
  void ExpectBadFileFormat(const std::string& details, const std::function<void()>& call)
  {
    try
    {
      call();
      ADD_FAILURE() << "no exception";
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadFileFormat, e.GetErrorCode());
      EXPECT_EQ(details, e.GetDetails());
    }
  }

  // Documents whose "Names" member is not a list of strings.
  const char* const kNotAListInField[] = {
    "[\"a\"]",  // not an object
    "\"Names\"",
    "null",
    "{}",  // no such field
    "{\"Other\": [\"a\"]}",
    "{\"Names\": \"a\"}",  // not an array
    "{\"Names\": {\"a\": \"b\"}}",
    "{\"Names\": null}",
    "{\"Names\": [\"a\", 1]}",  // a non-string element
    "{\"Names\": [\"a\", null]}",
    "{\"Names\": [[\"a\"]]}",
  };
}

TEST(ReadArrayOfStrings, ValueMustBeAnArrayOfStrings)
{
  Strings target = {"stale", "stale", "stale"};
  // The three old entries are replaced, not appended to, while the order, the empty string and the
  // duplicate "b" are kept.
  SerializationToolbox::ReadArrayOfStrings(target, Parse("[\"b\", \"a\", \"\", \"b\"]"));
  EXPECT_EQ((Strings{"b", "a", "", "b"}), target);

  // An empty array is valid input and clears the target.
  SerializationToolbox::ReadArrayOfStrings(target, Parse("[]"));
  EXPECT_TRUE(target.empty());

  // One element of the wrong type is enough to refuse the whole array, as in the last two texts.
  const char* const refused[] = {"{}", "\"a\"", "null", "3", "[\"a\", true]", "[1]"};
  for (const char* text : refused)
  {
    SCOPED_TRACE(text);
    ExpectBadFileFormat("List of strings expected",
                        [&] { SerializationToolbox::ReadArrayOfStrings(target, Parse(text)); });
  }
}

TEST(ReadArrayOfStrings, FieldFormNamesTheField)
{
  Strings target;
  SerializationToolbox::ReadArrayOfStrings(target, Parse("{\"Names\": [\"x\", \"y\"]}"), "Names");
  EXPECT_EQ((Strings{"x", "y"}), target);

  for (const char* text : kNotAListInField)
  {
    SCOPED_TRACE(text);
    ExpectBadFileFormat("List of strings expected in field: Names", [&] {
      SerializationToolbox::ReadArrayOfStrings(target, Parse(text), "Names");
    });
  }
}

TEST(ReadArrayOfStrings, NonStringElementLogsTheInnerThenTheFieldLine)
{
  LogCapture log;
  Strings target;
  ExpectBadFileFormat("List of strings expected in field: Names", [&] {
    SerializationToolbox::ReadArrayOfStrings(target, Parse("{\"Names\": [\"a\", 2]}"), "Names");
  });

  // One bad element gives two log lines: first the error about the value, then the one that adds
  // the field. The caller receives only the second.
  EXPECT_EQ((Strings{"Bad file format: List of strings expected",
                     "Bad file format: List of strings expected in field: Names"}),
            log.Errors());
}

TEST(ReadListOfStrings, KeepsOrderAndReplacesTheList)
{
  std::list<std::string> target = {"stale"};
  SerializationToolbox::ReadListOfStrings(target, Parse("{\"Names\": [\"b\", \"a\", \"b\"]}"),
                                          "Names");
  EXPECT_EQ((std::list<std::string>{"b", "a", "b"}), target);

  SerializationToolbox::ReadListOfStrings(target, Parse("{\"Names\": []}"), "Names");
  EXPECT_TRUE(target.empty());
}

TEST(ReadListOfStrings, FailureLeavesTheListAsItWas)
{
  for (const char* text : kNotAListInField)
  {
    SCOPED_TRACE(text);
    // Filled anew for each text, so one refused document cannot hide the effect of another.
    std::list<std::string> target = {"kept", "as is"};
    ExpectBadFileFormat("List of strings expected in field: Names", [&] {
      SerializationToolbox::ReadListOfStrings(target, Parse(text), "Names");
    });
    // For ["a", 1], a reader that appended while checking would have left "a" here.
    EXPECT_EQ((std::list<std::string>{"kept", "as is"}), target);
  }
}

TEST(ReadSetOfStrings, CollapsesDuplicatesAndKeepsTheSetOnFailure)
{
  std::set<std::string> target = {"stale"};
  // Three elements give two entries, since a set holds "b" once, and "stale" is gone.
  SerializationToolbox::ReadSetOfStrings(target, Parse("{\"Names\": [\"b\", \"a\", \"b\"]}"),
                                         "Names");
  EXPECT_EQ((std::set<std::string>{"a", "b"}), target);

  ExpectBadFileFormat("List of strings expected in field: Names", [&] {
    // The valid "c" comes before the bad element, so it would show up if strings were inserted
    // before the whole array was checked.
    SerializationToolbox::ReadSetOfStrings(target, Parse("{\"Names\": [\"c\", 1]}"), "Names");
  });
  EXPECT_EQ((std::set<std::string>{"a", "b"}), target);

  // The form without a field name replaces the content as well.
  SerializationToolbox::ReadSetOfStrings(target, Parse("[\"z\", \"z\"]"));
  EXPECT_EQ((std::set<std::string>{"z"}), target);

  ExpectBadFileFormat("List of strings expected", [&] {
    // Again a valid string comes first, this time for the form that takes the value itself.
    SerializationToolbox::ReadSetOfStrings(target, Parse("[\"y\", false]"));
  });
  EXPECT_EQ((std::set<std::string>{"z"}), target);
}
