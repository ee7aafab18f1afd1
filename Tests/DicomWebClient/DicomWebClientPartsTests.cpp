#include "DicomWeb/DicomWebClientJson.h"
#include "DicomWeb/DicomWebClientMultipart.h"
#include "DicomWeb/DicomWebClientRequests.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // What a reader handed on: each part's headers and bytes, and whether it was ended.
  struct Recorder : public MultipartPieceReader::Handler
  {
    struct Part
    {
      std::vector<std::pair<std::string, std::string>> headers;
      std::string data;
      bool ended = false;
    };
    std::vector<Part> parts;

    void BeginPart(const std::vector<std::pair<std::string, std::string>>& headers) override
    {
      parts.push_back(Part());
      parts.back().headers = headers;
    }
    void AddPartData(const char* data, size_t size) override
    {
      ASSERT_FALSE(parts.empty());
      ASSERT_FALSE(parts.back().ended);
      parts.back().data.append(data, size);
    }
    void EndPart() override { parts.back().ended = true; }
  };

  // The body fed in pieces of `piece` bytes (0: whole).
  void Feed(Recorder& recorder, const std::string& boundary, const std::string& body, size_t piece)
  {
    MultipartPieceReader reader(boundary, recorder);
    const size_t step = piece == 0 ? body.size() : piece;
    for (size_t i = 0; i < body.size(); i += step)
    {
      reader.Add(body.data() + i, std::min(step, body.size() - i));
    }
    reader.Close();
  }

  Json::Value Parse(const std::string& text)
  {
    Json::Value value;
    std::istringstream stream(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << text;
    return value;
  }
}

TEST(DicomWebMultipart, PartsArriveWholeHoweverTheBodyIsCut)
{
  // Bytes that look like a delimiter's beginning, a line break inside, binary zeros, and an empty
  // part: none of them may end a part early or merge two.
  const std::string first("DICM\r\n--bound\0ary-not\r\n-", 24);
  const std::string body =
    "preamble to skip\r\n--boundary  \r\n"
    "Content-Type: application/dicom\r\nContent-Length: 24\r\n\r\n" +
    first +
    "\r\n--boundary\r\nContent-Type: application/dicom\r\n\r\n"
    "\r\n--boundary\r\n\r\nlast\r\n--boundary--\r\nepilogue";
  for (size_t piece : {0, 1, 2, 3, 7, 13, 64})
  {
    Recorder recorder;
    Feed(recorder, "boundary", body, piece);
    ASSERT_EQ(3u, recorder.parts.size()) << "pieces of " << piece;
    EXPECT_EQ(first, recorder.parts[0].data) << piece;
    EXPECT_EQ("", recorder.parts[1].data) << piece;
    EXPECT_EQ("last", recorder.parts[2].data) << piece;
    for (const Recorder::Part& part : recorder.parts)
    {
      EXPECT_TRUE(part.ended) << piece;
    }
    const std::vector<std::pair<std::string, std::string>> headers = {
      {"content-type", "application/dicom"}, {"content-length", "24"}};
    EXPECT_EQ(headers, recorder.parts[0].headers) << "names in lower case, values trimmed";
    EXPECT_TRUE(recorder.parts[2].headers.empty());
  }
}

TEST(DicomWebMultipart, ABodyWithoutItsClosingDelimiterOrWithGarbageIsRefused)
{
  // A part ends only once the line of the delimiter after it was read whole.
  const struct
  {
    const char* name;
    std::string body;
    size_t ended;  // parts handed on whole before the fault
  } cases[] = {
    {"cut inside a part", "--b\r\nContent-Type: application/dicom\r\n\r\nDICM-half", 0},
    {"cut after a part", "--b\r\n\r\nwhole\r\n--b\r\n\r\nnext\r\n--b", 1},
    {"no delimiter at all", "<html>Not found</html>", 0},
    {"text after a boundary", "--b junk\r\n\r\nx\r\n--b--", 0},
    {"text after the boundary that ends a part", "--b\r\n\r\nx\r\n--b junk\r\n", 0},
    {"a header without a name", "--b\r\n: nameless\r\n\r\nx\r\n--b--", 0},
    {"a header without a colon", "--b\r\n\r\nx\r\n--b\r\nno colon\r\n\r\ny\r\n--b--", 1},
    {"headers that never end", "--b\r\nX-Long: " + std::string(20000, 'a'), 0},
  };
  for (const auto& c : cases)
  {
    Recorder recorder;
    EXPECT_THROW(Feed(recorder, "b", c.body, 5), MorvaneException) << c.name;
    size_t ended = 0;
    for (const Recorder::Part& part : recorder.parts)
    {
      ended += part.ended ? 1 : 0;
    }
    EXPECT_EQ(c.ended, ended) << c.name;
  }
}

TEST(DicomWebMultipart, TheBoundaryIsReadFromTheContentType)
{
  const struct
  {
    const char* contentType;
    const char* boundary;  // null: none
  } cases[] = {
    {"multipart/related; type=\"application/dicom\"; boundary=abc123", "abc123"},
    {"multipart/related; boundary=\"quoted; with=signs\"; type=\"application/dicom\"",
     "quoted; with=signs"},
    {"Multipart/Related;BOUNDARY=upper", "upper"},
    {"multipart/related; boundary=----=_Part_7; type=\"application/dicom\"", "----=_Part_7"},
    {"multipart/related; type=\"application/dicom\"", nullptr},
    {"application/dicom+json", nullptr},
    {"multipart/related; boundary=", nullptr},
  };
  for (const auto& c : cases)
  {
    std::string boundary;
    const bool found = GetMultipartBoundary(boundary, c.contentType);
    EXPECT_EQ(c.boundary != nullptr, found) << c.contentType;
    if (c.boundary != nullptr)
    {
      EXPECT_EQ(c.boundary, boundary) << c.contentType;
    }
  }
}

TEST(DicomWebClientRequests, AUriStaysAPathBelowTheServersAddress)
{
  const struct
  {
    const char* uri;
    const char* path;  // null: refused
  } cases[] = {
    {"/studies", "studies"},
    {"studies/1.2.840.10008/series", "studies/1.2.840.10008/series"},
    {"/studies/1.2/series/3.4/instances", "studies/1.2/series/3.4/instances"},
    {"/../studies", nullptr},
    {"/studies/..", nullptr},
    {"/studies/./series", nullptr},
    {"//evil.example/studies", nullptr},
    {"http://127.0.0.2/studies", nullptr},
    {"/studies?limit=1", nullptr},
    {"/studies/%2e%2e/x", nullptr},
    {"/studies\\..\\x", nullptr},
    {"/studies/", nullptr},
    {"", nullptr},
    {"/", nullptr},
  };
  for (const auto& c : cases)
  {
    if (c.path == nullptr)
    {
      EXPECT_THROW(CheckRelativeUri(c.uri), MorvaneException) << c.uri;
    }
    else
    {
      EXPECT_EQ(c.path, CheckRelativeUri(c.uri)) << c.uri;
    }
  }
}

TEST(DicomWebClientRequests, ArgumentsAreEncodedAndCredentialsNeverShown)
{
  EXPECT_EQ("", FormatQueryArguments(Json::Value()));
  EXPECT_EQ("?PatientName=D%C3%BCrer%2A&fuzzymatching=true&limit=25&offset=0",
            FormatQueryArguments(Parse(
              R"({"PatientName": "Dürer*", "limit": "25", "offset": 0, "fuzzymatching": true})")));
  EXPECT_EQ("?a%26b=c%3Dd%23e", FormatQueryArguments(Parse(R"({"a&b": "c=d#e"})")));
  EXPECT_THROW(FormatQueryArguments(Parse(R"({"x": [1]})")), MorvaneException);
  EXPECT_THROW(FormatQueryArguments(Parse(R"(["limit"])")), MorvaneException);

  DicomWebTarget target;
  target.name = "pacs";
  target.address.url = "http://bob:s3cret@127.0.0.1:8080/dicom-web/";
  EXPECT_EQ("http://127.0.0.1:8080/dicom-web/", GetShownUrl(target));
  target.address.url = "http://127.0.0.1:8080/a@b/";
  EXPECT_EQ("http://127.0.0.1:8080/a@b/", GetShownUrl(target)) << "an @ of the path stays";
  EXPECT_EQ("The DICOMweb server \"pacs\" answered HTTP 401: it refused the credentials",
            DescribeDicomWebRefusal(target, 401, "Bearer s3cret is wrong"));
}

TEST(DicomWebJson, AnswersInTheDicomJsonModelBecomeTagTrees)
{
  Json::Value tree;
  ConvertDicomJsonToTagsTree(tree, Parse(R"({
    "00100010": {"vr": "PN", "Value": [{"Alphabetic": "Doe^Jane", "Ideographic": "x"}]},
    "00080061": {"vr": "CS", "Value": ["CT", "PT"]},
    "00201208": {"vr": "IS", "Value": [42]},
    "00280030": {"vr": "DS", "Value": [0.5, 1.25]},
    "00081030": {"vr": "LO"},
    "00080020": {"vr": "DA", "Value": []},
    "7FE00010": {"vr": "OW", "BulkDataURI": "http://127.0.0.1/bulk"},
    "00081115": {"vr": "SQ", "Value": [{"0020000E": {"vr": "UI", "Value": ["1.2.3"]}}]},
    "00091001": {"vr": "LO", "Value": ["private"]}
  })"));
  const struct
  {
    const char* key;
    const char* name;
    const char* type;
    const char* value;  // null: a null value
  } expected[] = {
    {"0010,0010", "PatientName", "String", "Doe^Jane"},
    {"0008,0061", "ModalitiesInStudy", "String", "CT\\PT"},
    {"0020,1208", "NumberOfStudyRelatedInstances", "String", "42"},
    {"0028,0030", "PixelSpacing", "String", "0.5\\1.25"},
    {"0008,1030", "StudyDescription", "Null", nullptr},
    {"0008,0020", "StudyDate", "Null", nullptr},
    {"7fe0,0010", "PixelData", "Binary", nullptr},
    {"0009,1001", "0009,1001", "String", "private"},
  };
  for (const auto& e : expected)
  {
    ASSERT_TRUE(tree.isMember(e.key)) << e.key << tree.toStyledString();
    EXPECT_EQ(e.name, tree[e.key]["Name"].asString()) << e.key;
    EXPECT_EQ(e.type, tree[e.key]["Type"].asString()) << e.key;
    if (e.value == nullptr)
    {
      EXPECT_TRUE(tree[e.key]["Value"].isNull()) << e.key;
    }
    else
    {
      EXPECT_EQ(e.value, tree[e.key]["Value"].asString()) << e.key;
    }
  }
  const Json::Value& sequence = tree["0008,1115"];
  EXPECT_EQ("Sequence", sequence["Type"].asString());
  ASSERT_EQ(1u, sequence["Value"].size());
  EXPECT_EQ("1.2.3", sequence["Value"][0]["0020,000e"]["Value"].asString());

  for (const char* bad : {R"([])", R"({"PatientName": {"vr": "PN"}})", R"({"00100010": "Doe"})",
                          R"({"00100010": {"vr": "PN", "Value": 3}})",
                          R"({"00100010": {"vr": "PN", "Value": [[1]]}})"})
  {
    EXPECT_THROW(ConvertDicomJsonToTagsTree(tree, Parse(bad)), MorvaneException) << bad;
  }
}
