/*
 * Fills a temporary archive with five small DICOM files and checks DICOMweb searches on it at
 * study, series and instance level. Each search goes the whole way: the arguments are parsed into
 * a query, the query is answered from the archive as JSON, and the JSON is parsed back. Search
 * returns the values of one tag and leaves the complete answers in last_, so expectations on last_
 * refer to the latest search and must follow it. The test of refused arguments uses the parser
 * alone, without an archive.
 */
#include "DicomWeb/QidoRsQuery.h"

#include "TestData.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <set>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // One row for each stored file. Patient and study values are repeated in the rows of the same
  // study and must agree there, as each file carries its own copy.
  struct Instance
  {
    const char* patient;
    const char* study;
    const char* studyTime;
    const char* series;
    const char* modality;
    const char* sop;
    const char* department;  // InstitutionalDepartmentName: kept in the file only
  };

  // Three studies: two of one patient, a second series in the last one.
  const Instance kInstances[] = {
    {"P1", "1.2.3.1", "081500", "1.2.3.1.1", "CT", "1.2.3.1.1.1", "Radiology"},
    {"P1", "1.2.3.1", "081500", "1.2.3.1.1", "CT", "1.2.3.1.1.2", "Radiology"},
    {"P1", "1.2.3.2", "123000", "1.2.3.2.1", "MR", "1.2.3.2.1.1", "Neurology"},
    {"P2", "1.2.3.3", "170000", "1.2.3.3.1", "US", "1.2.3.3.1.1", "Cardiology"},
    {"P2", "1.2.3.3", "170000", "1.2.3.3.2", "SR", "1.2.3.3.2.1", "Cardiology"},
  };

  class QidoRs : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      archive_.reset(new Archive(folder_.Path("storage")));
      for (const Instance& one : kInstances)
      {
        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        // The dataset belongs to the file, so this reference must not be used once the file is
        // moved into Store below.
        DcmDataset& dataset = *file->getDataset();
        dataset.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
        dataset.putAndInsertString(DCM_PatientID, one.patient);
        // The second character of the patient's identifier picks the name: "P1" gives Doe^Jane and
        // "P2" gives Roe^Richard. A new row needs an identifier of at least two characters.
        dataset.putAndInsertString(DCM_PatientName,
                                   one.patient[1] == '1' ? "Doe^Jane" : "Roe^Richard");
        dataset.putAndInsertString(DCM_StudyInstanceUID, one.study);
        dataset.putAndInsertString(DCM_StudyTime, one.studyTime);
        dataset.putAndInsertString(DCM_SeriesInstanceUID, one.series);
        dataset.putAndInsertString(DCM_Modality, one.modality);
        dataset.putAndInsertString(DCM_SOPInstanceUID, one.sop);
        dataset.putAndInsertString(DCM_InstitutionalDepartmentName, one.department);
        archive_->Store(ParsedDicomFile(std::move(file)), false);
      }
    }

    // The answers' first values of one tag ("" for an answer without it; the alphabetic form
    // of a person's name).
    std::vector<std::string> Search(ResourceLevel level, const RestPairs& arguments,
                                    const std::string& tag, const std::string& study = "",
                                    const std::string& series = "")
    {
      QidoRsQuery query;
      // The level and the UIDs of the path are set directly, since in a request they come from the
      // URL and not from its arguments.
      query.level = level;
      query.studyInstanceUid = study;
      query.seriesInstanceUid = series;
      ParseQidoRsQuery(query, arguments);
      std::string json;
      AnswerQidoRs(json, *archive_, query, "http://host/dicom-web");
      Json::Value answers;
      ParseJson(answers, json);
      EXPECT_TRUE(answers.isArray()) << json;
      last_ = answers;
      std::vector<std::string> values;
      for (const Json::Value& answer : answers)
      {
        // The answer is read through a const reference: a missing tag then gives a null value,
        // whose text is "", whereas a non-const lookup would add the member.
        const Json::Value& value = answer[tag]["Value"][0];
        values.push_back(value.isObject() ? value["Alphabetic"].asString() : value.asString());
      }
      return values;
    }

    // Declared before the archive so that it is destroyed after it: the archive's storage lies in
    // this folder.
    TemporaryDirectory folder_;
    std::unique_ptr<Archive> archive_;
    Json::Value last_;
  };

  typedef std::vector<std::string> Texts;
}

TEST_F(QidoRs, KeysTheIndexDoesNotKeepAreMatchedOnTheFilesValues)
{
  // The pattern is in lower case and the stored value is "Neurology", so this also shows that
  // matching ignores case here.
  EXPECT_EQ(Texts({"1.2.3.2"}),
            Search(ResourceLevel_Study, {{"InstitutionalDepartmentName", "neuro*"}}, "0020000D"));
  EXPECT_EQ("Neurology", last_[0]["00081040"]["Value"][0].asString())
    << "the matching key is answered";
}

TEST_F(QidoRs, LimitAndOffsetCountTheMatchesOfKeysMatchedAfterTheIndex)
{
  // The department and the time ranges are matched after the index: the page is cut after them.
  const RestPairs all = {{"InstitutionalDepartmentName", "*ology"}};
  // Ordered lists are compared, so the order of the answers is checked too.
  EXPECT_EQ(Texts({"1.2.3.1", "1.2.3.2", "1.2.3.3"}), Search(ResourceLevel_Study, all, "0020000D"));
  EXPECT_EQ(Texts({"1.2.3.2"}),
            Search(ResourceLevel_Study,
                   {{"InstitutionalDepartmentName", "*ology"}, {"limit", "1"}, {"offset", "1"}},
                   "0020000D"));
  // A range open at its end: 123000 and 170000 pass, 081500 does not.
  EXPECT_EQ(Texts({"1.2.3.2", "1.2.3.3"}),
            Search(ResourceLevel_Study, {{"StudyTime", "120000-"}}, "0020000D"));
  EXPECT_EQ(
    Texts({"1.2.3.3"}),
    Search(ResourceLevel_Study, {{"StudyTime", "080000-180000"}, {"offset", "2"}}, "0020000D"));
}

TEST_F(QidoRs, AKeyOfALowerLevelSelectsWithoutBeingAnswered)
{
  EXPECT_EQ(Texts({"1.2.3.3"}), Search(ResourceLevel_Study, {{"Modality", "SR"}}, "0020000D"));
  // Asked with isMember before any lookup of that tag, because operator[] on the non-const last_
  // would add it.
  EXPECT_FALSE(last_[0].isMember("00080060"));
  // The US series is listed although the search asked for SR, and SR comes first although it was
  // stored last.
  EXPECT_EQ("SR\\US", last_[0]["00080061"]["Value"][0].asString() + "\\" +
                        last_[0]["00080061"]["Value"][1].asString())
    << "ModalitiesInStudy holds every modality of the study";
}

TEST_F(QidoRs, UidListsAndRepeatedKeysAreAlternatives)
{
  EXPECT_EQ(Texts({"1.2.3.1", "1.2.3.3"}),
            Search(ResourceLevel_Study, {{"StudyInstanceUID", "1.2.3.1,1.2.3.3"}}, "0020000D"));
  // The same key given twice keeps both values: CT finds 1.2.3.1.1, US finds 1.2.3.3.1, and the MR
  // and SR series drop out.
  EXPECT_EQ(Texts({"1.2.3.1.1", "1.2.3.3.1"}),
            Search(ResourceLevel_Series, {{"Modality", "CT"}, {"Modality", "US"}}, "0020000E"));
}

TEST_F(QidoRs, ThePathScopesTheSearchAndTheAnswersSayWhereTheyBelong)
{
  EXPECT_EQ(Texts({"1.2.3.3.1.1", "1.2.3.3.2.1"}),
            Search(ResourceLevel_Instance, {}, "00080018", "1.2.3.3"));
  EXPECT_EQ("1.2.3.3.2", last_[1]["0020000E"]["Value"][0].asString());
  EXPECT_EQ("http://host/dicom-web/studies/1.2.3.3/series/1.2.3.3.2/instances/1.2.3.3.2.1",
            last_[1]["00081190"]["Value"][0].asString());
  EXPECT_FALSE(last_[1].isMember("00100010")) << "the study's attributes belong to the path";

  EXPECT_EQ(Texts({"1.2.3.1.1.1", "1.2.3.1.1.2"}),
            Search(ResourceLevel_Instance, {}, "00080018", "1.2.3.1", "1.2.3.1.1"));
  EXPECT_EQ(Texts({}), Search(ResourceLevel_Instance, {}, "00080018", "1.2.3.2", "1.2.3.1.1"))
    << "a series of another study";

  EXPECT_EQ(Texts({"Doe^Jane"}),
            Search(ResourceLevel_Instance, {{"SOPInstanceUID", "1.2.3.2.1.1"}}, "00100010"))
    << "without a study in the path, its attributes are answered";
}

TEST_F(QidoRs, IncludedFieldsAreAnswered)
{
  // One list may mix keywords and eight-digit tags. The returned values are not needed, only
  // last_.
  Search(ResourceLevel_Series, {{"includefield", "InstitutionalDepartmentName,00100020"}},
         "0020000E", "1.2.3.2");
  EXPECT_EQ("Neurology", last_[0]["00081040"]["Value"][0].asString());
  EXPECT_EQ("P1", last_[0]["00100020"]["Value"][0].asString());

  Search(ResourceLevel_Study, {{"includefield", "all"}}, "0020000D");
  EXPECT_TRUE(last_[0].isMember("00080062")) << "SOPClassesInStudy: " << last_[0].toStyledString();
}

TEST(QidoRsQuery, RefusesWhatItCannotSearch)
{
  // Each entry has a single cause of refusal; "0010001", for example, has seven digits where a tag
  // has eight.
  const RestPairs refused[] = {
    {{"NoSuchKeyword", "1"}},
    {{"0010001", "1"}},
    {{"ReferencedSOPSequence", ""}},
    {{"00081199.00081150", "1"}},
    {{"includefield", "NoSuchKeyword"}},
    {{"limit", "ten"}},
    {{"offset", "-1"}},
    {{"fuzzymatching", "1"}},
  };
  for (const RestPairs& arguments : refused)
  {
    QidoRsQuery query;
    try
    {
      ParseQidoRsQuery(query, arguments);
      // Does not end the loop, so the remaining entries are still tried.
      ADD_FAILURE() << arguments[0].first << "=" << arguments[0].second << " was accepted";
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadRequest, e.GetErrorCode());
      // The message must hold the first five characters of the key, such as "limit" or "offse", so
      // that the client can tell which argument was refused.
      EXPECT_NE(std::string::npos,
                std::string(e.GetDetails()).find(arguments[0].first.substr(0, 5)))
        << e.GetDetails();
    }
  }
}
