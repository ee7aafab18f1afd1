/*
 * Exercises the archive's operations on DICOM files in process, without HTTP: tag trees, previews,
 * PDF extraction, modification, anonymization, merging and creation from data URLs. Each test gets
 * a fresh archive in a temporary directory, filled with the same four sample studies, and finds
 * its input by study number and modality. Results are checked through the archive's records and
 * statistics, and in several tests by reading the stored files again, so that index and disk are
 * both covered. Operations that must be refused are followed, where they could have left traces,
 * by a check that the counts are unchanged.
 */
#include "TestData.h"

#include "Archive/ResourceIdentifiers.h"
#include "Archive/ResourceModifier.h"
#include "Dicom/DataUrl.h"
#include "Dicom/DicomPreview.h"
#include "Dicom/DicomToJson.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcmetinf.h>
#include <gtest/gtest.h>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // GoogleTest builds a new fixture object for each test, so a test may delete or rewrite studies
  // without affecting the next one. The price is that the samples are loaded again every time.
  class DicomOperationsTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      archive_.reset(new Archive(directory_.Path("storage")));
      LoadSampleSet(*archive_, MakeSampleSet(4));
    }

    // The first instance of the series of a study with this modality.
    std::string InstanceOf(unsigned int study, const std::string& modality)
    {
      // Walks the series below the study and takes the first whose modality matches. Without a
      // match the result is an empty string, so a mistyped modality shows up later, when the
      // caller uses that identifier.
      Json::Value series;
      archive_->GetDescendants(series, ResourceLevel_Study,
                               FindStudyId(*archive_, SampleStudyUid(study)), ResourceLevel_Series,
                               {});
      for (const Json::Value& item : series)
      {
        if (item["MainDicomTags"]["Modality"].asString() == modality)
        {
          return item["Instances"][0].asString();
        }
      }
      return "";
    }

    ParsedDicomFile Load(const std::string& instance)
    {
      // Reads the file from the path the archive gives, so what a test sees here is what is on the
      // disk and not what the index remembers.
      return ParsedDicomFile::FromFile(archive_->GetInstancePath(instance));
    }

    int64_t Count(const char* member)
    {
      Json::Value statistics;
      archive_->GetStatistics(statistics);
      return statistics[member].asInt64();
    }

    // Packs three bytes into 24 bits and emits four 6-bit digits. For "hello" the first group
    // gives aGVs; the second holds just l and o, n = 0x6C6F00, which gives the digits 27, 6 and
    // 60, or bG8, and one = for the missing byte.
    static std::string Base64(const std::string& bytes)
    {
      static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string result;
      for (size_t i = 0; i < bytes.size(); i += 3)
      {
        // Going through unsigned char matters for binary input such as a PNG: where char is
        // signed, a byte from 0x80 up would be sign-extended and spill into the bits of its
        // neighbours.
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
          n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
          n |= static_cast<unsigned char>(bytes[i + 2]);
        result += alphabet[(n >> 18) & 63];
        result += alphabet[(n >> 12) & 63];
        result += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        result += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
      }
      return result;
    }

    // Declared before the archive on purpose of lifetime: members are destroyed in reverse order,
    // so the archive is gone before the directory that holds its storage.
    TemporaryDirectory directory_;
    std::unique_ptr<Archive> archive_;
  };
}

TEST_F(DicomOperationsTest, TagsTreeNestsSequencesAndDecodesTheCharacterSet)
{
  // The clone is converted to UTF-8 before the tree is built, which is why the name can be
  // compared with the two-byte form C3 89 of its accented letter.
  ParsedDicomFile report = Load(InstanceOf(0, "SR")).CloneAsUtf8();
  Json::Value tree;
  ConvertToTagsTree(tree, report.GetDataset());
  EXPECT_EQ("PatientName", tree["0010,0010"]["Name"].asString());
  EXPECT_EQ("String", tree["0010,0010"]["Type"].asString());
  EXPECT_EQ("Dupont^\xC3\x89milie", tree["0010,0010"]["Value"].asString());
  const Json::Value& content = tree["0040,a730"];
  ASSERT_EQ("Sequence", content["Type"].asString());
  ASSERT_EQ(1u, content["Value"].size());
  EXPECT_EQ("No acute finding.", content["Value"][0]["0040,a160"]["Value"].asString());
  EXPECT_EQ("Sequence", content["Value"][0]["0040,a043"]["Type"].asString());

  Json::Value simplified;
  ConvertToSimplifiedTags(simplified, report.GetDataset());
  EXPECT_EQ("SR", simplified["Modality"].asString());
  EXPECT_EQ(
    "Finding",
    simplified["ContentSequence"][0]["ConceptNameCodeSequence"][0]["CodeMeaning"].asString());

  // Group 0002 lives in the file's meta information and not in the dataset, so it takes a
  // conversion of its own.
  Json::Value header;
  ConvertToTagsTree(header, report.GetMetaInfo());
  EXPECT_EQ("TransferSyntaxUID", header["0002,0010"]["Name"].asString());
  EXPECT_EQ("1.2.840.10008.5.1.4.1.1.88.11", header["0002,0002"]["Value"].asString());

  Json::Value image;
  ConvertToTagsTree(image, Load(InstanceOf(0, "CT")).GetDataset());
  EXPECT_EQ("Binary", image["7fe0,0010"]["Type"].asString());
}

TEST_F(DicomOperationsTest, PreviewRendersImagesAndRefusesDocuments)
{
  for (const char* modality : {"CT", "MR", "US"})
  {
    std::string png;
    // The sample set has one study for each kind of image: CT in study 0, MR in study 1 and US in
    // study 2. The document used below also belongs to study 1.
    const unsigned int study =
      std::string(modality) == "US" ? 2 : (std::string(modality) == "MR" ? 1 : 0);
    RenderPreviewPng(png, Load(InstanceOf(study, modality)));
    // The size is asserted first because a PNG signature alone takes eight bytes; a longer result
    // must hold more than that.
    ASSERT_GT(png.size(), 8u) << modality;
    EXPECT_EQ("\x89PNG", png.substr(0, 4)) << modality;
  }
  std::string png;
  // Written out as try and catch because the error code matters, not merely that something was
  // thrown. FAIL() leaves the test if no exception comes.
  try
  {
    RenderPreviewPng(png, Load(InstanceOf(1, "DOC")));
    FAIL();
  }
  catch (MorvaneException& e)
  {
    EXPECT_EQ(ErrorCode_UnsupportedMediaType, e.GetErrorCode());
  }
}

TEST_F(DicomOperationsTest, PdfComesOutAsItWentIn)
{
  std::string pdf;
  ExtractPdf(pdf, Load(InstanceOf(1, "DOC")));
  // The whole byte string is compared, so padding or truncation on the way into the DICOM file and
  // out again would show.
  EXPECT_EQ(MakeSamplePdf("Report of study " + SampleStudyUid(1)), pdf);
  EXPECT_THROW(ExtractPdf(pdf, Load(InstanceOf(1, "MR"))), MorvaneException);
}

TEST_F(DicomOperationsTest, ModificationWithoutKeepSourceReplacesTheStudy)
{
  // The identifier is taken before the change, since the study cannot be looked up by its old UID
  // afterwards.
  const std::string source = FindStudyId(*archive_, SampleStudyUid(1));
  archive_->AddLabel(source, "keepme");
  Json::Value body;
  ParseJson(
    body,
    R"({"Replace":{"StudyDescription":"Changed","PatientName":"Smith^Johnny"},"Remove":["InstitutionName"],"Force":true})");
  DicomModification modification;
  ParseModification(modification, body, ResourceLevel_Study, false);

  // The callback collects the progress values. It has to run at least once, because back() below
  // needs an element, and its last value must be 100.
  std::vector<unsigned int> progress;
  Json::Value content;
  ModifyResource(content, *archive_, ResourceLevel_Study, source, modification, false, true,
                 [&](unsigned int p) { progress.push_back(p); });

  EXPECT_EQ("Study", content["Type"].asString());
  const std::string modified = content["ID"].asString();
  EXPECT_NE(source, modified) << "new UIDs give a new study";
  ResourceLevel level;
  // The source has to be unknown at every level, not just missing from the list of studies.
  EXPECT_FALSE(archive_->LookupLevel(level, source));
  Json::Value study;
  archive_->GetResource(study, ResourceLevel_Study, modified, {});
  EXPECT_EQ("Changed", study["MainDicomTags"]["StudyDescription"].asString());
  EXPECT_FALSE(study["MainDicomTags"].isMember("InstitutionName"));
  EXPECT_EQ("Smith^Johnny", study["PatientMainDicomTags"]["PatientName"].asString());
  EXPECT_EQ("keepme", study["Labels"][0].asString());
  // One study was replaced by one: four before, four after. A leftover source would make it five.
  EXPECT_EQ(4, Count("CountStudies"));
  EXPECT_EQ(100u, progress.back());
}

TEST_F(DicomOperationsTest, ModificationKeepingUidsChangesTheResourceInPlace)
{
  // GetAncestor answers through its first argument, so an immediately called lambda turns it into
  // an expression that can initialize a constant.
  const std::string series =
    Json::Value([&]() {
      Json::Value s;
      archive_->GetAncestor(s, ResourceLevel_Instance, InstanceOf(0, "CT"), ResourceLevel_Series);
      return s["ID"];
    }())
      .asString();
  Json::Value body;
  ParseJson(
    body,
    R"({"Replace":{"SeriesDescription":"Renamed"},"Keep":["SeriesInstanceUID","SOPInstanceUID"],"Force":true})");
  DicomModification modification;
  ParseModification(modification, body, ResourceLevel_Series, false);
  Json::Value content;
  ModifyResource(content, *archive_, ResourceLevel_Series, series, modification, true, false,
                 nullptr);
  // The identifier follows from the UIDs. With SeriesInstanceUID and SOPInstanceUID kept, the
  // changed series has to land under its old identifier, where the replacement in the test above
  // gave a new one.
  EXPECT_EQ(series, content["ID"].asString());
  Json::Value record;
  archive_->GetResource(record, ResourceLevel_Series, series, {});
  EXPECT_EQ("Renamed", record["MainDicomTags"]["SeriesDescription"].asString());
  EXPECT_EQ(2u, record["Instances"].size());
}

TEST_F(DicomOperationsTest, ModificationThatBreaksTheHierarchyChangesNothing)
{
  // Moving study 1's MR series into study 0's UID would give that UID a second patient.
  Json::Value mr;
  archive_->GetAncestor(mr, ResourceLevel_Instance, InstanceOf(1, "MR"), ResourceLevel_Series);
  Json::Value body;
  // Two raw strings enclose the UID: the first ends with the quote that opens the value, the
  // second starts with the quote that closes it.
  ParseJson(body,
            R"({"Replace":{"StudyInstanceUID":")" + SampleStudyUid(0) + R"("},"Force":true})");
  DicomModification modification;
  ParseModification(modification, body, ResourceLevel_Series, false);

  // The whole statistics object is kept and compared, so a stray patient, study, series or
  // instance left by the failed attempt would make the two differ.
  Json::Value before;
  archive_->GetStatistics(before);
  Json::Value content;
  try
  {
    ModifyResource(content, *archive_, ResourceLevel_Series, mr["ID"].asString(), modification,
                   false, false, nullptr);
    FAIL();
  }
  catch (MorvaneException& e)
  {
    EXPECT_EQ(ErrorCode_BadRequest, e.GetErrorCode());
    EXPECT_NE(std::string::npos, std::string(e.GetDetails()).find("hierarchy"));
  }
  Json::Value after;
  archive_->GetStatistics(after);
  EXPECT_EQ(before, after);
  Json::Value still;
  archive_->GetResource(still, ResourceLevel_Series, mr["ID"].asString(), {});
  EXPECT_EQ(2u, still["Instances"].size());
}

TEST_F(DicomOperationsTest, ModificationRequestsAreChecked)
{
  // In order: an unknown tag, a number where text belongs, a study UID replaced without Force, an
  // identifier removed even with Force, a string in place of a list, and a string in place of a
  // boolean. The texts must stay valid JSON, because ParseJson runs outside EXPECT_THROW.
  const char* bodies[] = {
    R"({"Replace":{"NoSuchTag":"x"}})",
    R"({"Replace":{"PatientName":3}})",
    R"({"Replace":{"StudyInstanceUID":"1.2.3"}})",
    R"({"Remove":["SOPInstanceUID"],"Force":true})",
    R"({"Remove":"PatientName"})",
    R"({"Force":"yes"})",
  };
  for (const char* text : bodies)
  {
    Json::Value body;
    ParseJson(body, text);
    DicomModification modification;
    EXPECT_THROW(ParseModification(modification, body, ResourceLevel_Study, false),
                 MorvaneException)
      << text;
  }
}

TEST_F(DicomOperationsTest, AnonymizationKeepsTheSourceAndHidesThePatient)
{
  const std::string source = FindStudyId(*archive_, SampleStudyUid(0));
  Json::Value body;
  ParseJson(body,
            R"({"Replace":{"PatientName":"Anonymized 1234abcd"},"KeepSource":true,"Force":true})");
  DicomModification modification;
  // The last argument is true here and false in the modification tests. The body names just
  // PatientName, so the other changes checked below come from the anonymization itself.
  ParseModification(modification, body, ResourceLevel_Study, true);
  Json::Value content;
  ModifyResource(content, *archive_, ResourceLevel_Study, source, modification, true, false,
                 nullptr);

  Json::Value study;
  archive_->GetResource(study, ResourceLevel_Study, content["ID"].asString(), {});
  EXPECT_EQ("Anonymized 1234abcd", study["PatientMainDicomTags"]["PatientName"].asString());
  EXPECT_NE("LUM-0001", study["PatientMainDicomTags"]["PatientID"].asString());
  EXPECT_NE(SampleStudyUid(0), study["MainDicomTags"]["StudyInstanceUID"].asString());
  EXPECT_FALSE(study["MainDicomTags"].isMember("InstitutionName"));
  // A missing member also reads as an empty string in JsonCpp, so this holds whether the birth
  // date was blanked or removed.
  EXPECT_EQ("", study["PatientMainDicomTags"]["PatientBirthDate"].asString());
  EXPECT_EQ(2u, study["Series"].size());
  EXPECT_EQ(5, Count("CountStudies")) << "the source stays";

  std::vector<std::string> instances;
  archive_->GetInstanceIds(instances, ResourceLevel_Study, content["ID"].asString());
  EXPECT_EQ("YES", Load(instances[0]).GetText(DCM_PatientIdentityRemoved));
}

TEST_F(DicomOperationsTest, MergeMovesSeriesUnderTheTargetPatient)
{
  const std::string target = FindStudyId(*archive_, SampleStudyUid(0));
  const std::string source = FindStudyId(*archive_, SampleStudyUid(1));
  Json::Value sourceSeries;
  archive_->GetDescendants(sourceSeries, ResourceLevel_Study, source, ResourceLevel_Series, {});

  Json::Value content;
  // Both series of the source study are passed, which is what empties it. The target's two series
  // and these two make the four expected below.
  MergeIntoStudy(content, *archive_, target,
                 {sourceSeries[0]["ID"].asString(), sourceSeries[1]["ID"].asString()}, false,
                 nullptr);
  EXPECT_EQ(target, content["TargetStudy"].asString());

  Json::Value study;
  archive_->GetResource(study, ResourceLevel_Study, target, {});
  EXPECT_EQ(4u, study["Series"].size());
  ResourceLevel level;
  EXPECT_FALSE(archive_->LookupLevel(level, source))
    << "every series moved: the source study is gone";
  // The merge has to rewrite the files and not just move index entries, so each instance is loaded
  // from disk and its patient and study are read there.
  std::vector<std::string> instances;
  archive_->GetInstanceIds(instances, ResourceLevel_Study, target);
  for (const std::string& instance : instances)
  {
    EXPECT_EQ("LUM-0001", Load(instance).GetText(DCM_PatientID));
    EXPECT_EQ(SampleStudyUid(0), Load(instance).GetText(DCM_StudyInstanceUID));
  }

  // A study cannot be merged into itself.
  EXPECT_THROW(MergeIntoStudy(content, *archive_, target, {target}, false, nullptr),
               MorvaneException);
}

TEST_F(DicomOperationsTest, CreatesInstancesFromDataUrls)
{
  const std::string parent = FindStudyId(*archive_, SampleStudyUid(2));
  Json::Value tags;
  tags["SeriesDescription"] = "Report";

  Json::Value answer;
  CreateInstanceInStudy(answer, *archive_, parent,
                        "data:application/pdf;base64," + Base64(MakeSamplePdf("hello")), tags);
  EXPECT_EQ(parent, answer["ParentStudy"].asString());
  std::string pdf;
  ExtractPdf(pdf, Load(answer["ID"].asString()));
  EXPECT_EQ(MakeSamplePdf("hello"), pdf);

  // A real PNG: the preview of a CT slice (32 x 32 pixels).
  std::string png;
  RenderPreviewPng(png, Load(InstanceOf(0, "CT")));
  tags["SeriesDescription"] = "Picture";
  CreateInstanceInStudy(answer, *archive_, parent, "data:image/png;base64," + Base64(png), tags);
  // The 32 columns show that the picture's own size went into the instance, and rendering it again
  // shows that its pixels can be decoded.
  ParsedDicomFile image = Load(answer["ID"].asString());
  EXPECT_EQ("32", image.GetText(DCM_Columns));
  std::string preview;
  RenderPreviewPng(preview, image);
  EXPECT_EQ("\x89PNG", preview.substr(0, 4));

  const std::string stl =
    "solid cube\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 "
    "0\nendloop\nendfacet\nendsolid cube\n";
  // The media type says nothing about the content here, so the STL has to be recognized from its
  // text; the SOP class below is that of an encapsulated STL.
  CreateInstanceInStudy(answer, *archive_, parent,
                        "data:application/octet-stream;base64," + Base64(stl), Json::Value());
  EXPECT_EQ("1.2.840.10008.5.1.4.1.1.104.3",
            Load(answer["ID"].asString()).GetText(DCM_SOPClassUID));

  Json::Value study;
  archive_->GetResource(study, ResourceLevel_Study, parent, {});
  EXPECT_EQ(4u, study["Series"].size());

  // The last entry is well-formed base64 for "hello": it gets past the decoding and must fail on
  // its content, unlike the %%% before it.
  const struct
  {
    const char* url;
    const char* proves;
  } refused[] = {
    {"data:text/plain;base64,aGVsbG8=", "text is no supported content"},
    {"not a data url", "the content must be a data URL"},
    {"data:application/pdf;base64,%%%", "the payload must be base64"},
    {"data:application/pdf;base64,aGVsbG8=", "a PDF must be a PDF"},
  };
  for (const auto& test : refused)
  {
    EXPECT_THROW(CreateInstanceInStudy(answer, *archive_, parent, test.url, Json::Value()),
                 MorvaneException)
      << test.proves;
  }
  // Tags may describe the new instance but not move it to another patient than its parent's.
  Json::Value overriding;
  overriding["PatientID"] = "SOMEONE-ELSE";
  EXPECT_THROW(
    CreateInstanceInStudy(answer, *archive_, parent,
                          "data:application/pdf;base64," + Base64(MakeSamplePdf("x")), overriding),
    MorvaneException);
  // Read again after all the refusals: still the four series from before, so none of them left an
  // instance behind in a series of its own.
  archive_->GetResource(study, ResourceLevel_Study, parent, {});
  EXPECT_EQ(4u, study["Series"].size());
}
