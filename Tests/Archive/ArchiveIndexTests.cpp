/*
 * Exercises the archive through its public calls: storing, finding, labelling, deleting, reading
 * the change log and reopening. Each fixture test gets a new archive in its own temporary
 * directory, loaded with the same eight studies, so the expected counts are fixed properties of
 * that sample set and change with it. Queries go in as JSON text and pass through the request
 * parser before they reach the index. The stability test stands apart because it needs a short
 * quiet time, which the fixture deliberately avoids.
 */
#include "TestData.h"

#include "Archive/FindRequest.h"
#include "Archive/ResourceIdentifiers.h"
#include "MorvaneException.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <chrono>
#include <thread>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Eight studies of eight patients (see SyntheticStudies.h): dates from 2022 to 2024, CT, MR,
  // US, SR and PDF series, labels "teaching" (study 0), "review"+"urgent" (3), "research" (6).
  class ArchiveTest : public ::testing::Test
  {
  protected:
    // Built on first use and then shared by the tests of this fixture. It is const, so a test can
    // change its archive but not the files the next one loads.
    static const SampleSet& Samples()
    {
      static const SampleSet set = MakeSampleSet(8);
      return set;
    }

    // No study turns stable while a test runs: a "StableStudy" logged between two reads of the
    // change log (a slow machine reaches the default five seconds) would shift what they compare.
    static constexpr std::chrono::hours kStableAge{1};

    void SetUp() override
    {
      archive_.reset(new Archive(directory_.Path("storage"), kStableAge));
      LoadSampleSet(*archive_, Samples());
    }

    // Takes the query along the whole path from text to result. A parsing error throws and fails
    // the calling test, so a mistyped query is not taken for an empty result.
    Json::Value Find(const std::string& json)
    {
      Json::Value body;
      ParseJson(body, json);
      FindRequest request;
      ParseFindRequest(request, body);
      Json::Value result;
      archive_->Find(result, request);
      return result;
    }

    Json::Value Statistics()
    {
      Json::Value statistics;
      archive_->GetStatistics(statistics);
      return statistics;
    }

    // Declared before the archive so that it is destroyed after it: the archive closes its files
    // before their directory is removed.
    TemporaryDirectory directory_;
    std::unique_ptr<Archive> archive_;
  };
}

TEST_F(ArchiveTest, IndexesFourLevelsWithIdentifiersDerivedFromTheUids)
{
  const Json::Value statistics = Statistics();
  EXPECT_EQ(8, statistics["CountPatients"].asInt());
  EXPECT_EQ(8, statistics["CountStudies"].asInt());
  EXPECT_EQ(16, statistics["CountSeries"].asInt());
  EXPECT_EQ(24, statistics["CountInstances"].asInt());
  // The size is delivered as text, hence the conversion before the comparison.
  EXPECT_GT(std::stoll(statistics["TotalDiskSize"].asString()), 0);

  // Study 1 belongs to PatientID LUM-0002: the identifier is the hash of those UIDs.
  const std::string id = HashIdentifier("LUM-0002|" + SampleStudyUid(1));
  Json::Value study;
  archive_->GetResource(study, ResourceLevel_Study, id, {});
  EXPECT_EQ("Smith^John", study["PatientMainDicomTags"]["PatientName"].asString());
  EXPECT_EQ(2u, study["Series"].size());
  EXPECT_EQ(HashIdentifier("LUM-0002"), study["ParentPatient"].asString());

  Json::Value instances;
  archive_->GetDescendants(instances, ResourceLevel_Study, id, ResourceLevel_Instance, {});
  // Three instances over two series. The indexes 1 and 2 of the first two also show that the
  // answer is ordered and that numbering starts at 1.
  ASSERT_EQ(3u, instances.size());
  EXPECT_EQ(1, instances[0]["IndexInSeries"].asInt());
  EXPECT_EQ(2, instances[1]["IndexInSeries"].asInt());
}

TEST_F(ArchiveTest, StoresTextOfEveryCharacterSetAsUtf8)
{
  Json::Value study;
  archive_->GetResource(study, ResourceLevel_Study, FindStudyId(*archive_, SampleStudyUid(0)), {});
  // C3 89 are the two UTF-8 bytes of É, which ISO_IR 100 holds as the single byte C9; a copy
  // without conversion would fail here.
  EXPECT_EQ("Dupont^\xC3\x89milie",
            study["PatientMainDicomTags"]["PatientName"].asString());  // from ISO_IR 100
  archive_->GetResource(study, ResourceLevel_Study, FindStudyId(*archive_, SampleStudyUid(5)), {});
  EXPECT_EQ("山田^太郎", study["PatientMainDicomTags"]["PatientName"].asString());
}

TEST_F(ArchiveTest, StoringTheSameInstanceTwiceKeepsOneCopy)
{
  // SetUp has already loaded this file, so this is its second arrival, and the count must stay at
  // 24.
  StoredInstance first = archive_->Store(Samples().files[0]);
  EXPECT_TRUE(first.alreadyStored);
  EXPECT_EQ(24, Statistics()["CountInstances"].asInt());
}

TEST_F(ArchiveTest, RefusesBytesThatAreNotDicom)
{
  // 200 bytes are more than the 128-byte preamble and four-byte mark that open a DICOM file, so
  // the text is not merely too short to hold them.
  const std::string notDicom(200, 'x');
  try
  {
    archive_->Store(notDicom);
    FAIL() << "stored garbage";
  }
  catch (MorvaneException& e)
  {
    EXPECT_EQ(ErrorCode_BadFileFormat, e.GetErrorCode());
  }
  // A real sample cut after 300 bytes: its beginning is genuine and the rest is gone. The count
  // afterwards shows that neither refusal left a partial entry behind.
  std::string truncated = Samples().files[0].substr(0, 300);
  EXPECT_THROW(archive_->Store(truncated), MorvaneException);
  EXPECT_EQ(24, Statistics()["CountInstances"].asInt());
}

TEST_F(ArchiveTest, FindsStudiesByTheirTags)
{
  // The rows check one another: the three date ranges give 2, 3 and 3, together the eight studies,
  // and "None" gives 5 because three studies carry one of the listed labels. In the modality list,
  // the doubled backslash is JSON's escape for the single one that separates DICOM values.
  const struct
  {
    const char* query;
    unsigned int expected;
    const char* proves;
  } cases[] = {
    {R"({"Level":"Study","Query":{"PatientName":"*müller*"}})", 1,
     "wildcards without regard to case, accents included"},
    {R"({"Level":"Study","Query":{"PatientName":"*^J*"}})", 4, "wildcard inside a name"},
    {R"({"Level":"Study","Query":{"PatientID":"LUM-0002"}})", 1, "exact value"},
    {R"({"Level":"Study","Query":{"PatientID":"lum-0002"}})", 0, "exact value keeps case"},
    {R"({"Level":"Study","Query":{"StudyDate":"20230101-20231231"}})", 3, "date range"},
    {R"({"Level":"Study","Query":{"StudyDate":"-20221231"}})", 2, "range without start"},
    {R"({"Level":"Study","Query":{"StudyDate":"20240101-"}})", 3, "range without end"},
    {R"({"Level":"Study","Query":{"ModalitiesInStudy":"US"}})", 2, "one modality"},
    {R"({"Level":"Study","Query":{"ModalitiesInStudy":"CT\\MR"}})", 6, "modality list"},
    {R"({"Level":"Study","Query":{"ModalitiesInStudy":"CT","StudyDate":"2023-"}})", 3,
     "constraints combine"},
    {R"({"Level":"Study","Labels":["review","urgent"],"LabelsConstraint":"All"})", 1,
     "every label"},
    {R"({"Level":"Study","Labels":["teaching","research"],"LabelsConstraint":"Any"})", 2,
     "any label"},
    {R"({"Level":"Study","Labels":["teaching","research","review"],"LabelsConstraint":"None"})", 5,
     "no label"},
    {R"({"Level":"Study","Labels":["teaching"]})", 1, "All is the default constraint"},
    {R"({"Level":"Study","Query":{},"Limit":3})", 3, "limit"},
    {R"({"Level":"Series","Query":{"Modality":"DOC","PatientID":"LUM-0002"}})", 1,
     "series by its tag and its patient's"},
    {R"({"Level":"Instance","Query":{"SOPClassUID":"1.2.840.10008.5.1.4.1.1.104.1"}})", 4,
     "instances by SOP class"},
    {R"({"Level":"Patient","Query":{"PatientSex":"F"}})", 3, "patients"},
  };

  for (const auto& test : cases)
  {
    EXPECT_EQ(test.expected, Find(test.query).size()) << test.proves << ": " << test.query;
  }
}

TEST_F(ArchiveTest, ExpandedFindAnswersTheRequestedTags)
{
  // The UID is spliced in between two raw strings. The line break in the second falls between
  // array elements, where JSON ignores white space.
  const Json::Value result =
    Find(R"({"Level":"Study","Query":{"StudyInstanceUID":")" + SampleStudyUid(3) +
         R"("},"Expand":true,"RequestedTags":["ModalitiesInStudy","NumberOfStudyRelatedSeries",
                                  "NumberOfStudyRelatedInstances","SOPClassesInStudy","PatientBirthDate","Manufacturer"]})");
  ASSERT_EQ(1u, result.size());
  const Json::Value& tags = result[0]["RequestedTags"];
  // The distinct modalities of the series, sorted and joined with DICOM's backslash. The counts
  // below are text too, since they are answered as tag values.
  EXPECT_EQ("CT\\DOC\\MR", tags["ModalitiesInStudy"].asString());
  EXPECT_EQ("3", tags["NumberOfStudyRelatedSeries"].asString());
  EXPECT_EQ("5", tags["NumberOfStudyRelatedInstances"].asString());
  // Looks for one class inside the joined list, so the test does not depend on the others or on
  // their order.
  EXPECT_NE(std::string::npos,
            tags["SOPClassesInStudy"].asString().find("1.2.840.10008.5.1.4.1.1.104.1"));
  EXPECT_EQ("19900630", tags["PatientBirthDate"].asString());
  EXPECT_EQ("Lumora synthetic data", tags["Manufacturer"].asString())
    << "a tag outside the index is read from a file";
  EXPECT_EQ("review", result[0]["Labels"][0].asString());
  EXPECT_TRUE(result[0].isMember("PatientMainDicomTags"));
}

TEST_F(ArchiveTest, RefusesMalformedFindRequests)
{
  // Each body is valid JSON, so the refusal has to come from the request parser: a missing or
  // unknown level, an unsupported tag, a value that is not text, a label with a space, an unknown
  // constraint, a negative limit and an array in place of an object.
  const char* bodies[] = {
    R"({"Query":{}})",
    R"({"Level":"Galaxy"})",
    R"({"Level":"Study","Query":{"SliceThickness":"5"}})",
    R"({"Level":"Study","Query":{"PatientID":5}})",
    R"({"Level":"Study","Labels":["chest x-ray"]})",
    R"({"Level":"Study","Labels":["a"],"LabelsConstraint":"Some"})",
    R"({"Level":"Study","Limit":-1})",
    R"([1,2])",
  };
  for (const char* body : bodies)
  {
    Json::Value value;
    ParseJson(value, body);
    FindRequest request;
    try
    {
      ParseFindRequest(request, value);
      // Records the failure without leaving the test, so the remaining bodies are still tried.
      ADD_FAILURE() << "accepted " << body;
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadRequest, e.GetErrorCode()) << body;
    }
  }
}

TEST_F(ArchiveTest, DeletionRemovesAncestorsLeftEmpty)
{
  const std::string study0 = FindStudyId(*archive_, SampleStudyUid(0));
  Json::Value series;
  archive_->GetDescendants(series, ResourceLevel_Study, study0, ResourceLevel_Series, {});
  const std::string ctSeries = series[0]["ID"].asString();
  const std::string ctInstance = series[0]["Instances"][0].asString();
  // The path is asked for before the deletion, while the archive still knows the instance.
  const std::string path = archive_->GetInstancePath(ctInstance);

  Json::Value answer;
  archive_->Delete(answer, ResourceLevel_Instance, ctInstance);
  // Another instance remains in the series, so the series is the nearest ancestor left and nothing
  // above it is removed.
  EXPECT_EQ(ctSeries, answer["RemainingAncestor"]["ID"].asString());
  EXPECT_FALSE(std::filesystem::exists(path));

  // The last instance of the study's last series takes the series, study and patient with it.
  const std::string study2 = FindStudyId(*archive_, SampleStudyUid(2));
  std::vector<std::string> instances;
  archive_->GetInstanceIds(instances, ResourceLevel_Study, study2);
  // The next deletion empties the study only if this is its sole instance, so the test stops here
  // otherwise.
  ASSERT_EQ(1u, instances.size());
  archive_->Delete(answer, ResourceLevel_Instance, instances[0]);
  EXPECT_TRUE(answer["RemainingAncestor"].isNull());
  ResourceLevel level;
  EXPECT_FALSE(archive_->LookupLevel(level, study2));
  EXPECT_FALSE(archive_->LookupLevel(level, HashIdentifier("LUM-0003")));

  // Two instances are gone, but only the second took its parents along: 24 - 2 = 22 instances, 16
  // - 1 = 15 series and 8 - 1 = 7 patients.
  const Json::Value statistics = Statistics();
  EXPECT_EQ(7, statistics["CountPatients"].asInt());
  EXPECT_EQ(15, statistics["CountSeries"].asInt());
  EXPECT_EQ(22, statistics["CountInstances"].asInt());

  EXPECT_THROW(archive_->Delete(answer, ResourceLevel_Study, study2), MorvaneException);
}

TEST_F(ArchiveTest, ChangeLogGrowsInOrder)
{
  Json::Value changes;
  // Reads from the start with a limit of 4. The first stored file creates its resources from the
  // top down, one change each, and "Done" is false because later files added more.
  archive_->GetChanges(changes, 0, 4);
  ASSERT_EQ(4u, changes["Changes"].size());
  EXPECT_FALSE(changes["Done"].asBool());
  const char* expected[] = {"NewPatient", "NewStudy", "NewSeries", "NewInstance"};
  for (int i = 0; i < 4; i++)
  {
    EXPECT_EQ(expected[i], changes["Changes"][i]["ChangeType"].asString());
    EXPECT_EQ(i + 1, changes["Changes"][i]["Seq"].asInt());
  }
  // "Last" is the number to pass in the next read, which then begins with the change after it.
  EXPECT_EQ(4, changes["Last"].asInt());

  Json::Value last;
  archive_->GetLastChange(last);
  // Bookmarks the end of the log, so the next read returns only what the deletion adds.
  const int64_t lastSeq = last["Last"].asInt64();
  Json::Value answer;
  // This study has two series and three instances, yet they get no entries of their own: the log
  // names the deleted study and the patient it left empty.
  archive_->Delete(answer, ResourceLevel_Study, FindStudyId(*archive_, SampleStudyUid(1)));
  archive_->GetChanges(changes, lastSeq, 100);
  ASSERT_EQ(2u, changes["Changes"].size()) << "the study, then its patient left empty";
  EXPECT_EQ("Deleted", changes["Changes"][0]["ChangeType"].asString());
  EXPECT_EQ("Study", changes["Changes"][0]["ResourceType"].asString());
  EXPECT_EQ("Patient", changes["Changes"][1]["ResourceType"].asString());
  EXPECT_TRUE(changes["Done"].asBool());
  EXPECT_GT(changes["Changes"][1]["Seq"].asInt64(), changes["Changes"][0]["Seq"].asInt64());
}

TEST_F(ArchiveTest, LabelsFollowTheAlphabet)
{
  const std::string study = FindStudyId(*archive_, SampleStudyUid(1));
  // A space, an empty text, a letter outside ASCII and a slash: each must be refused.
  for (const char* bad : {"chest x-ray", "", "é", "a/b"})
  {
    EXPECT_THROW(archive_->AddLabel(study, bad), MorvaneException) << bad;
  }
  // Adding the label twice is accepted and keeps one copy, so callers need not look it up first.
  archive_->AddLabel(study, "Chest_x-ray");
  archive_->AddLabel(study, "Chest_x-ray");
  std::vector<std::string> labels;
  archive_->GetLabels(labels, study);
  EXPECT_EQ(std::vector<std::string>({"Chest_x-ray"}), labels);
  archive_->GetAllLabels(labels);
  // The list replaces what the vector held and is sorted by bytes, which puts the capital "C"
  // before the lower-case labels.
  EXPECT_EQ(std::vector<std::string>({"Chest_x-ray", "research", "review", "teaching", "urgent"}),
            labels);
  archive_->RemoveLabel(study, "Chest_x-ray");
  archive_->GetLabels(labels, study);
  EXPECT_TRUE(labels.empty());
  // The label itself is valid here, so the refusal is about the unknown resource.
  EXPECT_THROW(archive_->AddLabel("no-such-study", "a"), MorvaneException);
}

TEST_F(ArchiveTest, EverythingSurvivesARestart)
{
  const Json::Value before = Statistics();
  Json::Value last;
  archive_->GetLastChange(last);
  // Closes the first archive before the second is built. With the next line alone, the new archive
  // would open the directory while the old one still used it, because the argument is constructed
  // before reset releases anything.
  archive_.reset();
  archive_.reset(new Archive(directory_.Path("storage"), kStableAge));

  EXPECT_EQ(before, Statistics());
  Json::Value again;
  archive_->GetLastChange(again);
  // An equal last number also shows that reopening writes no changes of its own.
  EXPECT_EQ(last["Last"], again["Last"]);
  EXPECT_EQ(1u, Find(R"({"Level":"Study","Labels":["teaching"]})").size());
  StoredInstance stored = archive_->Store(Samples().files[3]);
  EXPECT_TRUE(stored.alreadyStored);
}

TEST(ArchiveStability, StudyBecomesStableAfterItsQuietTime)
{
  typedef std::chrono::steady_clock Clock;
  const std::chrono::milliseconds quietTime(500);
  TemporaryDirectory directory;
  Archive archive(directory.Path("storage"), quietTime);
  const SampleSet set = MakeSampleSet(1);
  Clock::time_point lastStore;
  for (const std::string& file : set.files)
  {
    // Taken before the call, so the time measured from it is never shorter than the study's real
    // quiet time. The check below may then be skipped needlessly, but it cannot fail because of a
    // slow machine.
    lastStore = Clock::now();
    archive.Store(file);
  }
  Json::Value study;
  const std::string id = FindStudyId(archive, SampleStudyUid(0));
  archive.GetResource(study, ResourceLevel_Study, id, {});
  // Only while the quiet time cannot have passed: on a busy machine this thread may wait longer
  // than that before it runs again.
  if (Clock::now() - lastStore < quietTime)
  {
    EXPECT_FALSE(study["IsStable"].asBool());
  }

  // Wait for the condition (the monitor's own period is 100 ms).
  Json::Value last;
  // The 60 seconds only bound a failing run; a passing one leaves as soon as the change appears.
  // The size is tested before the element is read, since indexing an empty non-const JSON array
  // would insert a null.
  for (const auto deadline = Clock::now() + std::chrono::seconds(60); Clock::now() < deadline;)
  {
    archive.GetLastChange(last);
    if (last["Changes"].size() == 1 && last["Changes"][0]["ChangeType"].asString() == "StableStudy")
    {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The loop also ends at its deadline, so this assertion is what tells a timeout from success.
  ASSERT_EQ("StableStudy", last["Changes"][0]["ChangeType"].asString());
  EXPECT_EQ(id, last["Changes"][0]["ID"].asString());
  // The earlier answer is a snapshot, so the study is read again to see the new state.
  archive.GetResource(study, ResourceLevel_Study, id, {});
  EXPECT_TRUE(study["IsStable"].asBool());
}
