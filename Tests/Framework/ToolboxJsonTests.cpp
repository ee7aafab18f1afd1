/*
 * Covers reading and writing JSON text, typed access to fields, and the flattening of detailed
 * DICOM documents into shorter ones. Documents are parsed from literals with the toolbox's own
 * reader, then compared as values or as exact text. Comparing values does not notice comments, so
 * those are checked separately. Refusals are held to a precise error code, while a parse failure
 * is a false return with a log entry.
 */
#include "ExpectThrows.h"
#include "LogCapture.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

using namespace Morvane;

TEST(JsonText, ReadersKeepOrDropComments)
{
  // Holds a comment before the root and one between members, so both readers must cope with the
  // two styles.
  const std::string text = "// leading\n{ \"a\" : 1, /* inline */ \"b\" : [ true, null ] }";

  Json::Value withComments;
  ASSERT_TRUE(Toolbox::ReadJson(withComments, text));
  EXPECT_EQ(1, withComments["a"].asInt());
  EXPECT_TRUE(withComments.hasComment(Json::commentBefore));

  Json::Value withoutComments;
  ASSERT_TRUE(Toolbox::ReadJsonWithoutComments(withoutComments, text.data(), text.size()));
  // The values are equal although only one carries a comment, so equality alone says nothing about
  // comments being dropped.
  EXPECT_EQ(withComments, withoutComments);
  EXPECT_FALSE(withoutComments.hasComment(Json::commentBefore));

  std::string written;
  Toolbox::WriteFastJson(written, withoutComments);
  // The compact form has no spaces and no final newline.
  EXPECT_EQ("{\"a\":1,\"b\":[true,null]}", written);

  Toolbox::WriteStyledJson(written, withoutComments);
  // The styled form indents by three spaces and also ends without a newline. The space after the
  // colon of "b" is part of the output.
  EXPECT_EQ("{\n   \"a\" : 1,\n   \"b\" : \n   [\n      true,\n      null\n   ]\n}", written);

  // Copying drops the comments a collected document carries, and nothing else.
  Json::Value copy;
  Toolbox::CopyJsonWithoutComments(copy, withComments);
  EXPECT_EQ(withComments, copy);
  Toolbox::WriteStyledJson(written, copy);
  // The equality above cannot see comments, so the written text is searched for the one before the
  // root.
  EXPECT_EQ(std::string::npos, written.find("leading"));
}

TEST(JsonText, ParseFailuresAreLoggedAndReturnFalse)
{
  // An empty text, an unclosed object, a missing comma and a missing colon.
  for (const std::string text : {"", "{", "[1 2]", "{\"a\" 1}"})
  {
    SCOPED_TRACE(text);
    // Created anew for each text, so the count below covers two calls only.
    LogCapture log;
    Json::Value value;
    EXPECT_FALSE(Toolbox::ReadJson(value, text));
    EXPECT_FALSE(Toolbox::ReadJsonWithoutComments(value, text));
    // The parser's text runs over several lines.
    size_t failures = 0;
    // Counts only lines that open a message, because one failure may fill several. Two are
    // expected, one for each reader.
    for (const std::string& line : log.Errors())
    {
      if (Toolbox::StartsWith(line, "Cannot parse JSON: "))
      {
        failures++;
        // Something must follow the prefix, namely the parser's explanation.
        EXPECT_GT(line.size(), std::string("Cannot parse JSON: ").size());
      }
    }
    EXPECT_EQ(2u, failures) << testing::PrintToString(log.Errors());
  }
}

TEST(JsonFields, TypedLookupsWithDefaults)
{
  Json::Value object;
  // The value of "big" is above 2147483647, the largest signed 32-bit integer, but would fit an
  // unsigned one.
  ASSERT_TRUE(
    Toolbox::ReadJson(object,
                      "{ \"s\": \"x\", \"b\": true, \"i\": -3, \"u\": 7, \"big\": 3000000000,"
                      "  \"f\": 1.5, \"n\": null }"));

  EXPECT_EQ("x", Toolbox::GetJsonStringField(object, "s", "d"));
  EXPECT_EQ("d", Toolbox::GetJsonStringField(object, "missing", "d"));
  EXPECT_TRUE(Toolbox::GetJsonBooleanField(object, "b", false));
  EXPECT_FALSE(Toolbox::GetJsonBooleanField(object, "missing", false));
  EXPECT_EQ(-3, Toolbox::GetJsonIntegerField(object, "i", 0));
  EXPECT_EQ(7, Toolbox::GetJsonIntegerField(object, "u", 0));
  EXPECT_EQ(9, Toolbox::GetJsonIntegerField(object, "missing", 9));
  EXPECT_EQ(7u, Toolbox::GetJsonUnsignedIntegerField(object, "u", 0));
  EXPECT_EQ(4u, Toolbox::GetJsonUnsignedIntegerField(object, "missing", 4));

  // Not an object: every default applies.
  for (const Json::Value& notObject :
       {Json::Value(Json::arrayValue), Json::Value("s"), Json::Value()})
  {
    EXPECT_EQ("d", Toolbox::GetJsonStringField(notObject, "s", "d"));
    EXPECT_EQ(5, Toolbox::GetJsonIntegerField(notObject, "i", 5));
  }

  // A default stands in only for a missing field. One that is present with the wrong type is an
  // error, so 1.5 is not truncated to an integer and null is not taken for a missing string.
  const struct
  {
    const char* key;
    const char* lookup;
    ErrorCode error;
  } refusals[] = {
    {"b", "string", ErrorCode_BadParameterType},
    {"n", "string", ErrorCode_BadParameterType},  // null is a type of its own
    {"s", "boolean", ErrorCode_BadParameterType},
    {"i", "boolean", ErrorCode_BadParameterType},
    {"f", "integer", ErrorCode_BadParameterType},
    {"s", "integer", ErrorCode_BadParameterType},
    {"big", "integer", ErrorCode_ParameterOutOfRange},
    {"i", "unsigned", ErrorCode_ParameterOutOfRange},
    {"missing", "unsigned", ErrorCode_ParameterOutOfRange},  // with a negative default
  };

  for (const auto& r : refusals)
  {
    SCOPED_TRACE(std::string(r.key) + " as " + r.lookup);
    ExpectMorvaneError(r.error, [&] {
      const std::string lookup = r.lookup;
      if (lookup == "string")
      {
        Toolbox::GetJsonStringField(object, r.key, "");
      }
      else if (lookup == "boolean")
      {
        Toolbox::GetJsonBooleanField(object, r.key, false);
      }
      else if (lookup == "integer")
      {
        Toolbox::GetJsonIntegerField(object, r.key, 0);
      }
      else
      {
        // The default is checked like a stored value, so -1 is out of range when the field is
        // missing. For "i" it is the stored -3 that fails.
        Toolbox::GetJsonUnsignedIntegerField(object, r.key, -1);
      }
    });
  }
}

TEST(SimplifyDicomAsJson, FlattensByTagOrByName)
{
  Json::Value detailed;
  ASSERT_TRUE(Toolbox::ReadJson(detailed, R"({
    "0010,0010": { "Name": "PatientName", "Type": "String", "Value": "DOE^JOHN" },
    "0010,1010": { "Name": "PatientAge", "Type": "Null", "Value": null },
    "7fe0,0010": { "Name": "PixelData", "Type": "TooLong" },
    "0008,1115": { "Name": "ReferencedSeriesSequence", "Type": "Sequence", "Value": [
      { "0020,000e": { "Name": "SeriesInstanceUID", "Type": "String", "Value": "1.2.3" } },
      { "0020,000e": { "Name": "SeriesInstanceUID", "Type": "String", "Value": "1.2.4" } }
    ] }
  })"));

  // The tags stay as keys and each description shrinks to its value. "Null" and "TooLong" both
  // give null, the latter without any "Value" in the source. A sequence becomes an array whose
  // items are flattened the same way.
  Json::Value expectedShort;
  ASSERT_TRUE(Toolbox::ReadJson(expectedShort, R"({
    "0010,0010": "DOE^JOHN", "0010,1010": null, "7fe0,0010": null,
    "0008,1115": [ { "0020,000e": "1.2.3" }, { "0020,000e": "1.2.4" } ] })"));

  Json::Value expectedNames;
  ASSERT_TRUE(Toolbox::ReadJson(expectedNames, R"({
    "PatientName": "DOE^JOHN", "PatientAge": null, "PixelData": null,
    "ReferencedSeriesSequence": [ { "SeriesInstanceUID": "1.2.3" }, { "SeriesInstanceUID": "1.2.4" } ] })"));

  Json::Value result;
  Toolbox::SimplifyDicomAsJson(result, detailed, DicomToJsonFormat_Short);
  EXPECT_EQ(expectedShort, result);

  // The result still holds the tags of the first call, so equality here also proves that the old
  // content is replaced.
  Toolbox::SimplifyDicomAsJson(result, detailed, DicomToJsonFormat_Simplify);
  EXPECT_EQ(expectedNames, result);
}

TEST(SimplifyDicomAsJson, RefusesTheFullFormatAndMalformedSources)
{
  Json::Value result;
  // An empty object is a valid source, which leaves the format as the only reason to refuse.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] {
    Toolbox::SimplifyDicomAsJson(result, Json::Value(Json::objectValue), DicomToJsonFormat_Full);
  });

  // In order: an array, a bare string, an element that is not an object, an element without
  // "Type", an unknown type, and a sequence item that is not a data set.
  const char* const malformed[] = {
    "[]",
    "\"text\"",
    R"({ "0010,0010": "DOE" })",
    R"({ "0010,0010": { "Name": "PatientName", "Value": "DOE" } })",
    R"({ "0010,0010": { "Name": "PatientName", "Type": "Strange", "Value": "DOE" } })",
    R"({ "0008,1115": { "Name": "S", "Type": "Sequence", "Value": [ "not a data set" ] } })",
  };
  for (const char* text : malformed)
  {
    SCOPED_TRACE(text);
    Json::Value source;
    // Every text is valid JSON, so the error can only come from the flattening.
    ASSERT_TRUE(Toolbox::ReadJson(source, text));
    ExpectMorvaneError(ErrorCode_BadFileFormat, [&] {
      Toolbox::SimplifyDicomAsJson(result, source, DicomToJsonFormat_Short);
    });
  }
}
