/*
 * Checks the conversions between JSON members and C++ values: typed readers with or without a
 * default, writers that add one member to an object, and the text form of the DICOM tags that both
 * use. Parse builds the fixtures; what the writers produce is compared with such a fixture, and
 * its tags are read back. Reader and writer failures are expected as ErrorCode_BadFileFormat and
 * must leave the output or the target untouched.
 */
#include "ExpectThrows.h"
#include "SerializationToolbox.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Morvane;

namespace
{
  // A text that cannot be parsed is reported as a non-fatal failure, so the test goes on with
  // whatever value was left.
  Json::Value Parse(const char* text)
  {
    Json::Value value;
    EXPECT_TRUE(Toolbox::ReadJson(value, text)) << text;
    return value;
  }
}

TEST(SerializationReaders, ReadTheRightTypeOrTheDefault)
{
  const Json::Value object = Parse(R"({ "s": "text", "i": -4, "u": 4, "b": false,
    "tags": [ "0010,0020", "00080018", "0010-0020" ],
    "map": { "a": "1", "b": "2" }, "tagMap": { "0010,0010": "DOE", "0020000D": "1.2" } })");

  EXPECT_EQ("text", SerializationToolbox::ReadString(object, "s"));
  // The default differs from the stored value, which shows that a present field wins over it.
  EXPECT_EQ("text", SerializationToolbox::ReadString(object, "s", "d"));
  EXPECT_EQ("d", SerializationToolbox::ReadString(object, "missing", "d"));
  EXPECT_EQ(-4, SerializationToolbox::ReadInteger(object, "i"));
  EXPECT_EQ(4, SerializationToolbox::ReadInteger(object, "u", 9));
  EXPECT_EQ(9, SerializationToolbox::ReadInteger(object, "missing", 9));
  EXPECT_EQ(4u, SerializationToolbox::ReadUnsignedInteger(object, "u"));
  EXPECT_EQ(9u, SerializationToolbox::ReadUnsignedInteger(object, "missing", 9));
  EXPECT_FALSE(SerializationToolbox::ReadBoolean(object, "b"));
  EXPECT_TRUE(SerializationToolbox::ReadBoolean(object, "missing", true));

  std::set<DicomTag> tags;
  SerializationToolbox::ReadSetOfTags(tags, object, "tags");
  // Three texts make two tags, because "0010,0020" and "0010-0020" are spellings of the same one.
  // The set then orders them by group.
  EXPECT_EQ((std::set<DicomTag>{DicomTag(0x0008, 0x0018), DicomTag(0x0010, 0x0020)}), tags);

  std::map<std::string, std::string> map;
  SerializationToolbox::ReadMapOfStrings(map, object, "map");
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}), map);

  std::map<DicomTag, std::string> tagMap;
  SerializationToolbox::ReadMapOfTags(tagMap, object, "tagMap");
  // The key "0020000D" has no separator and an uppercase digit, yet gives the same tag as
  // "0020,000d" would.
  EXPECT_EQ((std::map<DicomTag, std::string>{{DicomTag(0x0010, 0x0010), "DOE"},
                                             {DicomTag(0x0020, 0x000d), "1.2"}}),
            tagMap);
}

TEST(SerializationReaders, WrongTypesNameTheField)
{
  // Each member breaks one rule. For example, 5000000000 is a valid JSON integer but does not fit
  // in 32 bits, and "10,20" lacks the leading zeros that a tag needs.
  const Json::Value object =
    Parse(R"({ "s": 1, "i": "1", "f": 1.5, "neg": -1, "big": 5000000000, "b": 0,
    "badTags": [ "0010,0020", "10,20" ], "tagsNotArray": "0010,0020", "tagNotString": [ 16 ],
    "mapNotObject": [ "a" ], "mapMember": { "a": 1 },
    "tagMapKey": { "PatientName": "DOE" }, "tagMapValue": { "0010,0010": 5 } })");

  // These three outputs are shared by all the cases and start empty, so the checks after the loop
  // catch any case that stored something. "badTags" starts with a valid tag, which a reader that
  // inserted while parsing would leave behind.
  std::set<DicomTag> tags;
  std::map<std::string, std::string> map;
  std::map<DicomTag, std::string> tagMap;

  const struct
  {
    const char* field;
    const char* details;
    // Wrapping the call lets each case choose its reader and whether a default is passed, while
    // the loop treats them alike.
    std::function<void(const Json::Value&, const std::string&)> read;
  } cases[] = {
    {"s", "String value expected in field: ",
     [](const Json::Value& v, const std::string& f) { SerializationToolbox::ReadString(v, f); }},
    {"s", "String value expected in field: ",
     [](const Json::Value& v, const std::string& f) {
       // A default replaces a missing field only; a field that is present with the wrong type is
       // still an error.
       SerializationToolbox::ReadString(v, f, "d");
     }},
    {"missing", "String value expected in field: ",
     [](const Json::Value& v, const std::string& f) { SerializationToolbox::ReadString(v, f); }},
    {"i", "Integer value expected in field: ",
     [](const Json::Value& v, const std::string& f) { SerializationToolbox::ReadInteger(v, f); }},
    {"f", "Integer value expected in field: ",
     [](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadInteger(v, f, 0);
     }},
    {"big", "Integer value expected in field: ",
     [](const Json::Value& v, const std::string& f) { SerializationToolbox::ReadInteger(v, f); }},
    {"neg", "Unsigned integer value expected in field: ",
     [](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadUnsignedInteger(v, f);
     }},
    {"neg", "Unsigned integer value expected in field: ",
     [](const Json::Value& v, const std::string& f) {
       // The default of 1 does not hide the negative value.
       SerializationToolbox::ReadUnsignedInteger(v, f, 1);
     }},
    {"b", "Boolean value expected in field: ",
     [](const Json::Value& v, const std::string& f) { SerializationToolbox::ReadBoolean(v, f); }},
    {"badTags", "Set of DICOM tags expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadSetOfTags(tags, v, f);
     }},
    {"tagsNotArray", "Set of DICOM tags expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadSetOfTags(tags, v, f);
     }},
    {"tagNotString", "Set of DICOM tags expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadSetOfTags(tags, v, f);
     }},
    {"mapNotObject", "Associative array of strings to strings expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadMapOfStrings(map, v, f);
     }},
    {"mapMember", "Associative array of string to strings expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadMapOfStrings(map, v, f);
     }},
    {"tagMapKey", "Associative array of DICOM tags to strings expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadMapOfTags(tagMap, v, f);
     }},
    {"tagMapValue", "Associative array of DICOM tags to strings expected in field: ",
     [&](const Json::Value& v, const std::string& f) {
       SerializationToolbox::ReadMapOfTags(tagMap, v, f);
     }},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.field);
    // The expected details are the fixed text followed by the field name, such as "Integer value
    // expected in field: big".
    ExpectMorvaneError(ErrorCode_BadFileFormat, std::string(c.details) + c.field,
                       [&] { c.read(object, c.field); });

    // Not an object at all, even with a default.
    const std::string notObject = (std::string(c.field) == "mapMember"
                                     ? "Associative array of strings to strings expected in field: "
                                     : c.details);
    // An array has no named members, so each reader must refuse it. Only "mapMember" expects
    // another text here than above, since a member that is not a string and a container that is
    // not an object are reported differently.
    ExpectMorvaneError(ErrorCode_BadFileFormat, notObject + c.field,
                       [&] { c.read(Json::Value(Json::arrayValue), c.field); });
  }

  // A failed read leaves the output as it was.
  EXPECT_TRUE(tags.empty());
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(tagMap.empty());
}

TEST(SerializationWriters, AddFieldsThatReadBack)
{
  // The writers add members to an existing object, so the target must be an object from the start;
  // a null value is refused, as shown below.
  Json::Value target(Json::objectValue);
  SerializationToolbox::WriteArrayOfStrings(target, {"b", "a"}, "array");
  SerializationToolbox::WriteListOfStrings(target, {"x"}, "list");
  SerializationToolbox::WriteSetOfStrings(target, {"b", "a"}, "set");
  SerializationToolbox::WriteSetOfTags(target, {DicomTag(0x7fe0, 0x0010), DicomTag(0x0010, 0x0020)},
                                       "tags");
  SerializationToolbox::WriteMapOfStrings(target, {{"k", "v"}}, "map");
  SerializationToolbox::WriteMapOfTags(target, {{DicomTag(0x0020, 0x000d), "1.2"}}, "tagMap");

  // The array keeps the order "b", "a", while the sets come out sorted: "a" before "b", and group
  // 0010 before 7fe0. Tags are written in lowercase with a comma.
  EXPECT_EQ(Parse(R"({ "array": ["b", "a"], "list": ["x"], "set": ["a", "b"],
                       "tags": ["0010,0020", "7fe0,0010"], "map": { "k": "v" },
                       "tagMap": { "0020,000d": "1.2" } })"),
            target);

  std::set<DicomTag> tags;
  SerializationToolbox::ReadSetOfTags(tags, target, "tags");
  EXPECT_EQ(2u, tags.size());

  // A field already present, or a target that is not an object.
  for (Json::Value refused : {target, Json::Value(), Json::Value(Json::arrayValue)})
  {
    // The loop variable is a copy, so target itself is not at risk, but the writer gets the loop
    // variable by name and needs a snapshot to be compared with.
    const Json::Value before = refused;
    const MorvaneException e = ExpectMorvaneError(ErrorCode_BadFileFormat, [&] {
      SerializationToolbox::WriteSetOfStrings(refused, {"z"}, "set");
    });
    // Unlike the readers, a refusing writer gives the error code alone, without naming the field.
    EXPECT_FALSE(e.HasDetails());
    EXPECT_EQ(before, refused);
  }
}

TEST(DicomTag, FormatParseAndOrder)
{
  // Both halves are padded to four digits, so 0x10 becomes "0010".
  EXPECT_EQ("0010,0020", DicomTag(0x0010, 0x0020).Format());
  EXPECT_EQ("7fe0,0010", DicomTag(0x7FE0, 0x0010).Format());
  // An odd group makes a tag private. In the next line only the element is odd, which does not
  // count.
  EXPECT_TRUE(DicomTag(0x0009, 0x0010).IsPrivate());
  EXPECT_FALSE(DicomTag(0x0010, 0x0011).IsPrivate());
  // The group decides first: even the highest element of group 0010 sorts before the lowest of
  // group 0011. Elements matter only within one group.
  EXPECT_LT(DicomTag(0x0010, 0xffff), DicomTag(0x0011, 0x0000));
  EXPECT_LT(DicomTag(0x0010, 0x0001), DicomTag(0x0010, 0x0002));

  // Accepted texts have four hexadecimal digits, an optional comma or hyphen, and four more
  // digits. Digits may be uppercase, but a semicolon, a missing or extra digit, or a letter such
  // as "g" makes the whole text invalid.
  const struct
  {
    const char* text;
    bool parsed;
    uint16_t group;
    uint16_t element;
  } cases[] = {
    {"0010,0020", true, 0x0010, 0x0020},
    {"0010-0020", true, 0x0010, 0x0020},
    {"00100020", true, 0x0010, 0x0020},
    {"7FE0,0010", true, 0x7fe0, 0x0010},
    {"10,20", false, 0, 0},
    {"0010;0020", false, 0, 0},
    {"0010,002", false, 0, 0},
    {"0010,00200", false, 0, 0},
    {"001g0020", false, 0, 0},
    {"", false, 0, 0},
  };
  for (const auto& c : cases)
  {
    // Starts from a tag that no case yields, so a refused text can be seen to have left it alone.
    DicomTag tag(0xaaaa, 0xbbbb);
    EXPECT_EQ(c.parsed, DicomTag::ParseHexadecimal(tag, c.text)) << c.text;
    EXPECT_EQ(c.parsed ? DicomTag(c.group, c.element) : DicomTag(0xaaaa, 0xbbbb), tag) << c.text;
  }
}
