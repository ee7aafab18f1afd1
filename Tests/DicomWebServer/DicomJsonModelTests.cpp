/*
 * Checks the DICOM JSON that WriteDicomJson produces from datasets built in memory. Each test
 * fills a DcmDataset, parses the resulting text with a strict JSON reader and looks up elements by
 * their hexadecimal tag. The last argument of WriteDicomJson is the base address for links to
 * binary values; when it is empty, such values are written inline.
 */
#include "DicomWeb/DicomJsonModel.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <vector>

using namespace Morvane::DevHost;

namespace
{
  // Strict JSON, as a client's parser reads it.
  Json::Value ParseStrict(const std::string& text)
  {
    Json::CharReaderBuilder builder;
    // Strict mode turns off the reader's extensions, such as comments, that another client's
    // parser might reject.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << "\n"
      << text;
    return value;
  }

}

TEST(DicomJsonModel, NumbersBecomeValidJsonNumbers)
{
  // DICOM stores these numbers as text that JSON may not allow: a leading plus, leading zeros, or
  // a point without digits on both sides. A backslash separates values, so "0.7\007" gives 0.7 and
  // 7. Unreadable values are dropped while their neighbours stay, and "1.5" is dropped for the
  // series number, which must be an integer.
  const struct
  {
    DcmTagKey tag;
    const char* stored;
    std::vector<double> values;  // none: the element has no "Value"
  } cases[] = {
    {DCM_SliceThickness, "1.50", {1.5}},     {DCM_SliceThickness, "1.", {1}},
    {DCM_SliceThickness, "+.5", {0.5}},      {DCM_SliceThickness, " 2 ", {2}},
    {DCM_SliceThickness, "-0.5e+3", {-500}}, {DCM_PixelSpacing, "0.7\\007", {0.7, 7}},
    {DCM_PixelSpacing, "abc\\1", {1}},       {DCM_SliceThickness, "abc", {}},
    {DCM_SeriesNumber, "+0012", {12}},       {DCM_SeriesNumber, "1.5", {}},
  };
  for (const auto& one : cases)
  {
    DcmDataset dataset;
    ASSERT_TRUE(dataset.putAndInsertString(one.tag, one.stored).good());
    std::string json;
    WriteDicomJson(json, dataset, "");
    const Json::Value element = ParseStrict(json)[FormatJsonTag(one.tag)];
    ASSERT_TRUE(element.isObject()) << one.stored << ": " << json;
    // With no usable number the element itself must remain, only without "Value".
    if (one.values.empty())
    {
      EXPECT_FALSE(element.isMember("Value")) << one.stored << ": " << json;
      continue;
    }
    ASSERT_EQ(one.values.size(), element["Value"].size()) << one.stored << ": " << json;
    for (Json::ArrayIndex i = 0; i < element["Value"].size(); i++)
    {
      EXPECT_TRUE(element["Value"][i].isNumeric()) << one.stored << ": " << json;
      EXPECT_DOUBLE_EQ(one.values[i], element["Value"][i].asDouble()) << one.stored;
    }
  }
}

TEST(DicomJsonModel, TopLevelBinaryValuesAreReferencedNestedOnesInlined)
{
  DcmDataset dataset;
  const Uint8 bytes[4] = {1, 2, 3, 4};
  dataset.putAndInsertUint8Array(DCM_PixelData, bytes, 4);
  dataset.putAndInsertString(DCM_PatientName, "Doe^Jane=ジェーン");
  DcmItem* item = nullptr;
  // Item number -2 makes DCMTK append a new item. The dataset owns it, so it is not deleted here.
  ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_IconImageSequence, item, -2).good());
  item->putAndInsertUint8Array(DCM_PixelData, bytes, 4);

  std::string json;
  WriteDicomJson(json, dataset, "http://host/dicom-web/studies/1/series/2/instances/3/bulk");
  const Json::Value parsed = ParseStrict(json);
  EXPECT_EQ("http://host/dicom-web/studies/1/series/2/instances/3/bulk/7FE00010",
            parsed["7FE00010"]["BulkDataURI"].asString());
  EXPECT_FALSE(parsed["7FE00010"].isMember("InlineBinary"));
  // Base64 of the bytes 1, 2, 3, 4. The nested value is inlined although a base address was given.
  EXPECT_EQ("AQIDBA==", parsed["00880200"]["Value"][0]["7FE00010"]["InlineBinary"].asString());
  // The "=" in the stored name separates its alphabetic from its ideographic form, and each gets
  // its own member.
  EXPECT_EQ("Doe^Jane", parsed["00100010"]["Value"][0]["Alphabetic"].asString());
  EXPECT_EQ("ジェーン", parsed["00100010"]["Value"][0]["Ideographic"].asString());

  std::string inlined;
  WriteDicomJson(inlined, dataset, "");
  EXPECT_EQ("AQIDBA==", ParseStrict(inlined)["7FE00010"]["InlineBinary"].asString());
}
