// The dev host as a DICOM node: its listener answers DCMTK's tools, its routes query, retrieve
// from and send to DCMTK's archive and a second dev host, and every failure says why.
#include "NetworkFixture.h"

#include "TestData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace Morvane;
using namespace Morvane::DicomNetworkTests;

namespace
{
  // Host A (DEVA) holds the sample studies (sent by storescu); host B (DEVB) starts empty;
  // DCMTK's archive (QRSCP) knows both as move destinations.
  struct Network
  {
    // Members are destroyed in reverse order of declaration, so b, a and the archive go first and
    // the folder that holds their files goes last. Keep the folder at the top when adding members.
    DevHost::TemporaryDirectory folder;
    std::vector<std::string> files;  // the sample files, one of them JPEG lossless
    std::string compressedInstanceUid;
    SilentPeer silent;
    std::unique_ptr<DcmtkArchive> qr;
    std::unique_ptr<DevHostNode> a;
    std::unique_ptr<DevHostNode> b;
  };
  // Set by NetworkEnvironment::SetUp before the first test and cleared by TearDown after the last
  // one. A() and B() follow it without a check, so they can be called from tests but not during
  // static initialization.
  Network* network_ = nullptr;

  std::string Uid(unsigned int k)
  {
    return DevHost::SampleStudyUid(k);
  }

  // Fills network.files and network.compressedInstanceUid, which the tests read later. The
  // assertions inside the callback return from the callback alone: after a failed compression the
  // generation goes on with the next file, and the UID stays empty until a CT slice succeeds.
  void WriteSampleFiles(Network& network)
  {
    // DCMTK can encode to JPEG only once its encoders are registered. Without this call
    // chooseRepresentation below could not produce the lossless syntax.
    DJEncoderRegistration::registerCodecs();
    const std::string folder = network.folder.Path("files");
    mkdir(folder.c_str(), 0755);
    DevHost::SampleDataOptions options;
    // The counts expected by the tests hang on these options. The first and second study have 3
    // instances each and the third has 1, so sending the first and third completes 3 + 1 = 4.
    // Changing an option means going through those numbers again.
    options.studies = 3;
    options.slicesPerSeries = 2;
    options.imageSize = 16;
    GenerateSampleData(
      options,
      [&](const DevHost::ParsedDicomFile& file) {
        // The name is the number of files listed so far, giving 0.dcm, 1.dcm and so on, so no two
        // files share a path.
        const std::string path = folder + "/" + std::to_string(network.files.size()) + ".dcm";
        file.SaveToFile(path);
        network.files.push_back(path);
        // The first CT slice of the first study is stored compressed: the study mixes both.
        if (network.compressedInstanceUid.empty() && file.GetText(DCM_Modality) == "CT")
        {
          DcmFileFormat compressed;
          DJ_RPLossless parameters;
          ASSERT_TRUE(compressed.loadFile(path.c_str()).good());
          // chooseRepresentation creates the JPEG form of the pixel data in memory; the file
          // changes when saveFile writes the dataset with that same syntax. The path is already in
          // network.files, so the compressed file simply takes the place of the uncompressed one.
          ASSERT_TRUE(compressed.getDataset()
                        ->chooseRepresentation(EXS_JPEGProcess14SV1, &parameters)
                        .good());
          ASSERT_TRUE(compressed.saveFile(path.c_str(), EXS_JPEGProcess14SV1).good());
          // Set last, because a non-empty UID is what keeps later CT slices from being compressed
          // as well.
          network.compressedInstanceUid = file.GetText(DCM_SOPInstanceUID);
        }
      },
      [](const DevHost::SampleStudyLabels&) {});
  }

  class NetworkEnvironment : public ::testing::Environment
  {
  public:
    void SetUp() override
    {
      network_ = new Network;
      Network& n = *network_;
      WriteSampleFiles(n);
      // The nodes refer to each other: the archive's table needs the ports of A and B, and their
      // modalities need the archive's port. Choosing the ports of A and B before anything starts
      // breaks that circle.
      const uint16_t portA = FindFreePort(), portB = FindFreePort();
      n.qr.reset(new DcmtkArchive(n.folder.Path(), {{"DEVA", portA}, {"DEVB", portB}}));

      Json::Value modalitiesA;
      modalitiesA["qr"] = Modality("QRSCP", n.qr->GetPort());
      modalitiesA["b"] = Modality("DEVB", portB);
      // This entry and the next two are there to fail, each in its own way: a port on which no
      // node is started, B's port under a title that is not B's, and a peer from which no answer
      // is expected. FailuresNameTheNodeAndTheReason uses them.
      modalitiesA["down"] = Modality("NOBODY", FindFreePort());
      modalitiesA["wrong title"] = Modality("WRONGAET", portB);
      modalitiesA["silent"] = Modality("SILENT", n.silent.GetPort());
      mkdir(n.folder.Path("a").c_str(), 0755);
      n.a.reset(new DevHostNode(n.folder.Path("a"), "DEVA", portA, modalitiesA, 2));

      Json::Value modalitiesB;
      modalitiesB["qr"] = Modality("QRSCP", n.qr->GetPort());
      modalitiesB["a"] = Modality("DEVA", portA);
      mkdir(n.folder.Path("b").c_str(), 0755);
      n.b.reset(new DevHostNode(n.folder.Path("b"), "DEVB", portB, modalitiesB));
    }

    void TearDown() override
    {
      delete network_;
      network_ = nullptr;
    }
  };
  ::testing::Environment* const environment_ =
    ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

  DevHostNode& A()
  {
    return *network_->a;
  }
  DevHostNode& B()
  {
    return *network_->b;
  }

  std::string Port(const DevHostNode& node)
  {
    return std::to_string(node.GetDicomPort());
  }

  // The sample studies reach A through storescu once, before the tests that need them.
  void StoreSamplesInA()
  {
    // The flag lasts as long as the process, so tests sharing one process send the files once. It
    // is set after the assertion: a failed storescu leaves it false and the next caller tries
    // again. A failed assertion returns from this helper but does not stop the test that called
    // it.
    static bool stored = false;
    if (stored)
    {
      return;
    }
    std::vector<std::string> arguments = {"storescu", "-aet",      "STORESCU", "-aec",
                                          "DEVA",     "127.0.0.1", Port(A())};
    // Propose the JPEG lossless syntax too, so that the compressed instance goes as it is.
    arguments.insert(arguments.begin() + 1, "-xs");
    for (const std::string& file : network_->files)
    {
      arguments.push_back(file);
    }
    std::string output;
    ASSERT_EQ(0, RunTool(output, arguments)) << output;
    stored = true;
  }

  // The identifiers answered by findscu (the responses' identifiers, one per answer).
  std::vector<std::string> FindAnswers(const std::string& model,
                                       const std::vector<std::string>& keys,
                                       const std::string& answerKey, int* status = nullptr)
  {
    // A key written as "Name=value" filters the answers, and a bare "Name" only asks for the value
    // to be returned. The keys keep their order, and the address and port must come after the
    // options.
    std::vector<std::string> arguments = {"findscu", model, "-aec", "DEVA"};
    for (const std::string& key : keys)
    {
      arguments.push_back("-k");
      arguments.push_back(key);
    }
    arguments.push_back("127.0.0.1");
    arguments.push_back(Port(A()));
    std::string output;
    const int exit = RunTool(output, arguments);
    if (status != nullptr)
    {
      *status = exit;
    }
    std::vector<std::string> values;
    std::istringstream lines(output);
    std::string line;
    const std::string marker = answerKey + "\n";
    while (std::getline(lines, line))
    {
      // A wanted line ends with the attribute's name and has its value in brackets, such as
      // "(0010,0010) PN [Smith^John] # 10, 1 PatientName", which gives "Smith^John". A line
      // without a bracket is passed over, so an attribute without a value adds no answer. The
      // length is compared first because the subtraction is unsigned and would wrap around for a
      // line shorter than the name.
      if (line.size() > answerKey.size() &&
          line.compare(line.size() - answerKey.size(), answerKey.size(), answerKey) == 0 &&
          line.find('[') != std::string::npos)
      {
        values.push_back(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
      }
    }
    return values;
  }

  std::string Ids(const Json::Value& list)
  {
    Json::Value body;
    body["Resources"] = list;
    return body.toStyledString();
  }
}

// The echo comes first, so a listener that does not answer at all shows up before any file is
// sent. The sample files then go in through storescu, and the host's REST routes tell what became
// of them.
TEST(DicomListener, StoresWhatStorescuSendsAndKeepsCompressedInstancesAsTheyCame)
{
  std::string output;
  ASSERT_EQ(0, RunTool(output, {"echoscu", "-aec", "DEVA", "127.0.0.1", Port(A())})) << output;
  StoreSamplesInA();

  const Json::Value statistics = A().Get("/statistics");
  EXPECT_EQ(3, statistics["CountStudies"].asInt());
  EXPECT_EQ(network_->files.size(), statistics["CountInstances"].asUInt());

  ASSERT_FALSE(network_->compressedInstanceUid.empty());
  // The lookup translates a DICOM UID into the host's own identifier, which the instance routes
  // need. Its answer is a list, of which the first entry is taken.
  auto lookup = A().Client().Post("/tools/lookup", network_->compressedInstanceUid, "text/plain");
  const std::string instance = ParseJson(lookup->body)[0]["ID"].asString();
  // This UID is JPEG lossless, process 14 with selection value 1, the syntax WriteSampleFiles gave
  // to this one file. Any other value would mean that the instance was converted on its way in.
  EXPECT_EQ("1.2.840.10008.1.2.4.70",
            A().Get("/instances/" + instance + "/metadata?expand")["TransferSyntax"].asString());
  // Stored through the same path as uploads: the change log has the new studies.
  EXPECT_LE(3, A().Get("/changes?limit=1000")["Changes"].size());
}

// The date rows depend on the sample dates: the first and third study fall between January and
// April 1, 2024, and the second on or after June 1. The open range "20240601-" therefore finds the
// second study alone. The row in which nothing matches still expects the tool to exit with 0,
// since no answers is a successful query.
TEST(DicomListener, AnswersFindscuAtEachLevelWithWildcardsRangesAndEmptyAnswers)
{
  StoreSamplesInA();
  const struct
  {
    const char* what;
    const char* model;
    std::vector<std::string> keys;
    const char* answerKey;
    std::vector<std::string> expected;
  } cases[] = {
    {"patient, wildcard",
     "-P",
     {"QueryRetrieveLevel=PATIENT", "PatientName=sm*", "PatientID"},
     "PatientName",
     {"Smith^John"}},
    {"study, date range",
     "-S",
     {"QueryRetrieveLevel=STUDY", "StudyDate=20240101-20240401", "StudyInstanceUID"},
     "StudyInstanceUID",
     {Uid(0), Uid(2)}},
    {"study, open date range",
     "-S",
     {"QueryRetrieveLevel=STUDY", "StudyDate=20240601-", "StudyInstanceUID"},
     "StudyInstanceUID",
     {Uid(1)}},
    {"study, modality and counts asked",
     "-S",
     {"QueryRetrieveLevel=STUDY", "ModalitiesInStudy=MR", "NumberOfStudyRelatedInstances"},
     "NumberOfStudyRelatedInstances",
     {"3"}},
    {"study, nothing matches",
     "-S",
     {"QueryRetrieveLevel=STUDY", "PatientName=Nobody*", "StudyInstanceUID"},
     "StudyInstanceUID",
     {}},
    {"series of a study",
     "-S",
     {"QueryRetrieveLevel=SERIES", "StudyInstanceUID=" + Uid(0), "Modality=CT",
      "NumberOfSeriesRelatedInstances"},
     "NumberOfSeriesRelatedInstances",
     {"2"}},
    {"instances of two studies, a list of UIDs",
     "-S",
     {"QueryRetrieveLevel=IMAGE", "StudyInstanceUID=" + Uid(0) + "\\" + Uid(2),
      "SOPClassUID=1.2.840.10008.5.1.4.1.1.2", "InstanceNumber"},
     "InstanceNumber",
     {"1", "2"}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Starts at a value other than the expected 0, so the check below cannot pass unless
    // FindAnswers has set it.
    int status = -1;
    std::vector<std::string> answers = FindAnswers(c.model, c.keys, c.answerKey, &status);
    EXPECT_EQ(0, status);
    // Both lists are sorted before the comparison, so the order in which the host answers does not
    // matter, while a missing or repeated answer still does.
    std::sort(answers.begin(), answers.end());
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    for (std::string& answer : answers)
    {
      // DICOM pads values to an even length, so "3" arrives as "3 " and a UID may end in a NUL.
      // The length 2 is given because the literal would otherwise end at its NUL. If a value is
      // nothing but padding, find_last_not_of returns npos, npos + 1 wraps to 0, and the whole
      // string is erased.
      answer.erase(answer.find_last_not_of(std::string(" \0", 2)) +
                   1);  // findscu shows the padding
    }
    EXPECT_EQ(expected, answers);
  }

  // The patient level is not part of the study-root model.
  std::string output;
  // The exit code is left unchecked here. What counts is the name of the refusal, which is looked
  // for in the tool's verbose output.
  RunTool(output, {"findscu", "-v", "-S", "-aec", "DEVA", "-k", "QueryRetrieveLevel=PATIENT", "-k",
                   "PatientID", "127.0.0.1", Port(A())});
  EXPECT_NE(std::string::npos, output.find("DataSetDoesNotMatchSOPClass")) << output;
}

// A C-MOVE request carries only the title of its destination, not an address, so A has to find
// DEVB among its own modalities to learn where to send. NOWHERE is not among them, which leads to
// the refusal expected at the end.
TEST(DicomListener, MovesToAKnownNodeAndRefusesAnUnknownDestination)
{
  StoreSamplesInA();
  std::string output;
  EXPECT_EQ(0, RunTool(output, {"movescu", "-S", "-aec", "DEVA", "-aem", "DEVB", "-k",
                                "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID=" + Uid(1),
                                "127.0.0.1", Port(A())}))
    << output;
  // LookupStudy gives an empty string for a study the host does not have. The assertion stops the
  // test there, before the empty identifier would end up in the path of the next request.
  const std::string study = B().LookupStudy(Uid(1));
  ASSERT_NE("", study);
  EXPECT_EQ(3u, B().Get("/studies/" + study + "/instances").size());

  RunTool(output,
          {"movescu", "-S", "-aec", "DEVA", "-aem", "NOWHERE", "-k", "QueryRetrieveLevel=STUDY",
           "-k", "StudyInstanceUID=" + Uid(1), "127.0.0.1", Port(A())});
  EXPECT_NE(std::string::npos, output.find("MoveDestinationUnknown")) << output;
}

TEST(ModalityRoutes, SendQueryAndRetrieveWithDcmtkArchive)
{
  StoreSamplesInA();
  // The first study mixes a JPEG lossless instance with uncompressed ones; DCMTK's archive
  // accepts uncompressed syntaxes only, so the compressed one is sent decompressed.
  Json::Value resources(Json::arrayValue);
  resources.append(A().LookupStudy(Uid(0)));
  resources.append(A().LookupStudy(Uid(2)));
  const Json::Value sent = A().Post("/modalities/qr/store", Ids(resources));
  // The first study contributes 3 instances and the third 1. The compressed instance counts as
  // completed like the others, although it has to be decompressed for this archive.
  EXPECT_EQ(4, sent["InstancesCompleted"].asInt());
  EXPECT_EQ(0, sent["InstancesFailed"].asInt());

  // The empty PatientName matches every patient and asks for the name to be returned; the date
  // range does the filtering. Of the two studies just sent, only the first lies in January, so one
  // answer is expected.
  const Json::Value query = A().Post("/modalities/qr/query",
                                     "{\"Level\": \"Study\", \"Query\": {\"PatientName\": \"\", "
                                     "\"StudyDate\": \"20240101-20240201\"}}");
  // The later requests are built on the query's path, so the test stops here if there is none and
  // shows the archive's log.
  ASSERT_TRUE(query.isMember("ID")) << network_->qr->GetLog();
  const std::string path = query["Path"].asString();
  const Json::Value answers = A().Get(path + "/answers?expand&simplify");
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(Uid(0), answers[0]["StudyInstanceUID"].asString());
  // The bytes C3 89 are the letter É in UTF-8. The escape ends before the "m" because that is not
  // a hexadecimal digit; a following letter from a to f would have been taken into it.
  EXPECT_EQ("Dupont^\xc3\x89milie", answers[0]["PatientName"].asString());
  // Without "expand" the answers are listed by their index, as strings and not as numbers.
  EXPECT_EQ(Json::Value("0"), A().Get(path + "/answers")[0]);
  EXPECT_EQ("StudyInstanceUID",
            A().Get(path + "/answers/0/content")["0020,000d"]["Name"].asString());

  const Json::Value series = A().Post(
    "/modalities/qr/query", "{\"Level\": \"Series\", \"Query\": {\"StudyInstanceUID\": \"" +
                              Uid(0) + "\", \"Modality\": \"\"}}");
  EXPECT_EQ(2u, A().Get(series["Path"].asString() + "/answers").size());
  // DCMTK's archive wants the hierarchy's keys down to the series for instances.
  const Json::Value instances =
    A().Post("/modalities/qr/query",
             "{\"Level\": \"Instance\", \"Query\": {\"StudyInstanceUID\": \"" + Uid(0) +
               "\", \"SeriesInstanceUID\": \"" + Uid(0) + ".1\", \"InstanceNumber\": \"\"}}");
  // The series whose UID is the study's with ".1" added is the CT series, which has two slices.
  EXPECT_EQ(2u, A().Get(instances["Path"].asString() + "/answers").size());

  // B retrieves into itself what the query of A found, as a job.
  const Json::Value queryOfB =
    B().Post("/modalities/qr/query",
             "{\"Level\": \"Study\", \"Query\": {\"StudyInstanceUID\": \"" + Uid(2) + "\"}}");
  // The query stored on B is used as the source of the retrieve. The archive can deliver to B
  // because SetUp registered DEVB and its port in the archive's table. An asynchronous request
  // answers with a job, whose end must be awaited before its counts mean anything.
  const Json::Value job =
    B().Post(queryOfB["Path"].asString() + "/retrieve", "{\"Synchronous\": false}");
  const Json::Value done = B().WaitForJob(job["ID"].asString());
  EXPECT_EQ("Success", done["State"].asString()) << done.toStyledString();
  EXPECT_EQ("DicomMove", done["Type"].asString());
  EXPECT_EQ(1, done["Content"]["InstancesCompleted"].asInt());
  EXPECT_NE("", B().LookupStudy(Uid(2)));

  // A moves one series from the archive to a third node, B.
  const std::string move =
    "{\"Level\": \"Series\", \"TargetAet\": \"DEVB\", \"Resources\": [{\"StudyInstanceUID\": \"" +
    Uid(0) + "\", \"SeriesInstanceUID\": \"" + answers[0]["StudyInstanceUID"].asString() +
    ".2\"}]}";
  // A only gives the order; the archive sends the series straight to DEVB. The series UID is made
  // from the study UID of the earlier answer with ".2" added, and that series holds the one
  // remaining instance of the study: 3 less the 2 CT slices.
  const Json::Value moved = A().Post("/modalities/qr/move", move);
  EXPECT_EQ(1, moved["InstancesCompleted"].asInt()) << moved.toStyledString();
  EXPECT_NE("", B().LookupStudy(Uid(0)));

  // Stored queries can be listed and deleted.
  const Json::Value ids = A().Get("/queries");
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), query["ID"]));
  EXPECT_EQ(200, A().Client().Delete(path)->status);
  // The second argument is the status expected, so this checks that the deleted query can no
  // longer be read.
  A().Get(path, 404);
}

TEST(ModalityRoutes, TwoDevHostsBrowseSendAndRetrieveBetweenThem)
{
  StoreSamplesInA();
  // A sends a study to B as a job whose progress ends at 100.
  Json::Value resources(Json::arrayValue);
  resources.append(A().LookupStudy(Uid(0)));
  Json::Value body;
  body["Resources"] = resources;
  // Asks for a job instead of waiting for the result. The answer then carries the job's ID, and
  // WaitForJob must return before the state, the progress and the counts are checked.
  body["Synchronous"] = false;
  const Json::Value job = A().Post("/modalities/b/store", body.toStyledString());
  const Json::Value done = A().WaitForJob(job["ID"].asString());
  EXPECT_EQ("Success", done["State"].asString()) << done.toStyledString();
  EXPECT_EQ("DicomStore", done["Type"].asString());
  EXPECT_EQ(100, done["Progress"].asInt());
  EXPECT_EQ(3, done["Content"]["InstancesCompleted"].asInt());
  // Between two dev hosts the compressed instance keeps its transfer syntax.
  auto lookup = B().Client().Post("/tools/lookup", network_->compressedInstanceUid, "text/plain");
  const std::string instance = ParseJson(lookup->body)[0]["ID"].asString();
  // The counterpart of the archive test: both ends handle JPEG lossless here, so the instance must
  // reach B with the syntax it had on A and not decompressed.
  EXPECT_EQ("1.2.840.10008.1.2.4.70",
            B().Get("/instances/" + instance + "/metadata?expand")["TransferSyntax"].asString());

  // B browses A: a study query with a wildcard answers the computed tags too.
  const Json::Value query =
    B().Post("/modalities/a/query",
             "{\"Level\": \"Study\", \"Query\": {\"PatientName\": \"*mi*\", \"ModalitiesInStudy\": "
             "\"\", \"NumberOfStudyRelatedSeries\": \"\"}}");
  const Json::Value answers = B().Get(query["Path"].asString() + "/answers?expand&simplify");
  ASSERT_EQ(2u, answers.size()) << answers.toStyledString();  // Dupont^Émilie and Smith^John
  for (const Json::Value& answer : answers)
  {
    // The query sent these attributes with empty values, which asks for them without filtering.
    // Both matching studies have two series.
    EXPECT_FALSE(answer["ModalitiesInStudy"].asString().empty());
    EXPECT_EQ("2", answer["NumberOfStudyRelatedSeries"].asString());
  }

  // B retrieves from A into itself (no TargetAet: its own title).
  const Json::Value moved =
    B().Post("/modalities/a/move",
             "{\"Level\": \"Study\", \"Resources\": [{\"StudyInstanceUID\": \"" + Uid(2) + "\"}]}");
  EXPECT_EQ(1, moved["InstancesCompleted"].asInt()) << moved.toStyledString();
  // The request named no destination, so the answer has to show that B filled in its own title.
  EXPECT_EQ("DEVB", moved["TargetAet"].asString());
}

// Each row sends one request from A and checks the status and a piece of the message. Trouble on
// the DICOM side gives 500, a name or identifier that is not known gives 404, and a mistake in the
// body gives 400.
TEST(ModalityRoutes, FailuresNameTheNodeAndTheReason)
{
  StoreSamplesInA();
  const std::string study = A().LookupStudy(Uid(0));
  const std::string store = "{\"Resources\": [\"" + study + "\"]}";
  const std::string query = "{\"Level\": \"Study\", \"Query\": {}}";
  const struct
  {
    const char* what;
    std::string path;
    std::string body;
    int status;
    // Text the message must contain. An empty string is found at position 0 of any message, so the
    // rows with "" check the status alone.
    const char* reason;
  } cases[] = {
    {"node down", "/modalities/down/store", store, 500, "Connection refused"},
    {"wrong title", "/modalities/wrong title/query", query, 500, "Called AE Title Not Recognized"},
    {"no answer", "/modalities/silent/query", query, 500, "SILENT@127.0.0.1"},
    {"unknown destination", "/modalities/b/move",
     "{\"Level\": \"Study\", \"TargetAet\": \"NOWHERE\", \"Resources\": [{\"StudyInstanceUID\": "
     "\"" +
       Uid(0) + "\"}]}",
     500, "does not know the destination NOWHERE"},
    {"unknown modality", "/modalities/nothing/query", query, 404, ""},
    {"unknown resource", "/modalities/qr/store", "[\"0000\"]", 404, ""},
    {"bad level", "/modalities/qr/query", "{\"Level\": \"Frame\"}", 400, "Level"},
    {"move without the level's key", "/modalities/qr/move",
     "{\"Level\": \"Series\", \"Resources\": [{}]}", 400, "SeriesInstanceUID"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    int status = 0;
    // A steady clock is used because a change of the system time during the request must not
    // affect the measured duration.
    const auto started = std::chrono::steady_clock::now();
    const Json::Value answer = A().Post(c.path, c.body, &status);
    EXPECT_EQ(c.status, status);
    EXPECT_NE(std::string::npos, answer["Message"].asString().find(c.reason))
      << answer.toStyledString();
    // Bounded by the timeout of 2 seconds per step, never a hang.
    EXPECT_GT(std::chrono::seconds(30), std::chrono::steady_clock::now() - started);
  }

  // The same failures as jobs end in "Failure" with the reason.
  const Json::Value job = A().Post("/modalities/down/store",
                                   "{\"Synchronous\": false, \"Resources\": [\"" + study + "\"]}");
  // The request that created the job does not report the failure; it shows in the finished job.
  // All 3 instances of the study count as failed, since the node was not reached for any of them.
  const Json::Value failed = A().WaitForJob(job["ID"].asString());
  EXPECT_EQ("Failure", failed["State"].asString());
  EXPECT_NE(std::string::npos,
            failed["ErrorDescription"].asString().find("C-STORE to NOBODY@127.0.0.1"))
    << failed.toStyledString();
  EXPECT_EQ(3, failed["Content"]["InstancesFailed"].asInt());

  const Json::Value moveJob =
    A().Post("/modalities/b/move",
             "{\"Synchronous\": false, \"Level\": \"Study\", \"TargetAet\": \"NOWHERE\", "
             "\"Resources\": [{\"StudyInstanceUID\": \"" +
               Uid(0) + "\"}]}");
  // A reaches B, but B has no node called NOWHERE among its modalities. The error names B as DEVB,
  // the node that was asked to do the move, and not the destination.
  const Json::Value moveFailed = A().WaitForJob(moveJob["ID"].asString());
  EXPECT_EQ("Failure", moveFailed["State"].asString());
  EXPECT_NE(std::string::npos,
            moveFailed["ErrorDescription"].asString().find("C-MOVE to DEVB@127.0.0.1"))
    << moveFailed.toStyledString();
}

namespace
{
  // A sender holding the sample studies (uploaded by POST /instances), with the transfer
  // accelerator, knowing as peers a host
  // that receives, a port where nobody listens, and a host whose access control refuses the
  // token the peer entry presents.
  struct PeerNetwork
  {
    // Declared first so that it is destroyed last, after the three hosts that keep their files in
    // it.
    DevHost::TemporaryDirectory folder;
    std::unique_ptr<DevHostNode> receiver;
    std::unique_ptr<DevHostNode> guarded;
    std::unique_ptr<DevHostNode> sender;
  };

  // Shared by the guarded peer's entry and by the checks that search answers for it, so both use
  // the same text.
  const char* const kWrongToken = "wrong-token-7d1c";

  // The hosts are built at the first call and kept until the process ends, so a test that does not
  // use peers does not pay for them. That first call must come from a running test, because it
  // reads the sample files through network_.
  PeerNetwork& Peers()
  {
    static std::unique_ptr<PeerNetwork> peers;
    if (!peers)
    {
      peers.reset(new PeerNetwork);
      PeerNetwork& n = *peers;
      for (const char* name : {"receiver", "guarded", "sender"})
      {
        mkdir(n.folder.Path(name).c_str(), 0755);
      }
      n.receiver.reset(
        new DevHostNode(n.folder.Path("receiver"), "RECEIVER", FindFreePort(), Json::objectValue));

      // The guarded host checks access and knows one user, whose token differs from the one in the
      // sender's entry. Requests sent with that entry are therefore refused by a host that is up,
      // unlike those to the "down" peer.
      Json::Value guarded;
      guarded["Authorization"]["WebServiceRootUrl"] = "http://127.0.0.1:1/";
      guarded["Authorization"]["CheckedLevel"] = "studies";
      guarded["DevHost"]["Users"][0]["Name"] = "admin";
      guarded["DevHost"]["Users"][0]["Token"] = "right-token-5e2a";
      n.guarded.reset(new DevHostNode(n.folder.Path("guarded"), "GUARDED", FindFreePort(),
                                      Json::objectValue, 3, guarded));

      Json::Value sender;
      sender["DevHost"]["Extensions"][0]["ID"] = "peer-accelerator";
      // The entries also cover the forms a peer may be written in: an object with a "Url" or a
      // plain list starting with the address, and an address with or without a slash at its end.
      Json::Value& peerList = sender["Peers"];
      peerList["receiver"]["Url"] = "http://127.0.0.1:" + std::to_string(n.receiver->GetHttpPort());
      peerList["receiver"]["Username"] = "alice";
      peerList["receiver"]["Password"] = "alice-secret-91";
      peerList["down"].append("http://127.0.0.1:" + std::to_string(FindFreePort()) + "/");
      peerList["guarded"]["Url"] =
        "http://127.0.0.1:" + std::to_string(n.guarded->GetHttpPort()) + "/";
      peerList["guarded"]["HttpHeaders"]["Authorization"] = std::string("Bearer ") + kWrongToken;
      n.sender.reset(new DevHostNode(n.folder.Path("sender"), "SENDER", FindFreePort(),
                                     Json::objectValue, 3, sender));

      for (const std::string& file : network_->files)
      {
        std::ifstream stream(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)),
                                std::istreambuf_iterator<char>());
        auto result = n.sender->Client().Post("/instances", bytes, "application/dicom");
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a reference. A failed upload is recorded and the loop goes on with
        // the next file.
        EXPECT_TRUE(result && result->status == 200) << file;
      }
    }
    return *peers;
  }

  // SOP instance UID to the bytes of its file, for every instance of a study on a host.
  std::map<std::string, std::string> StudyFiles(const DevHostNode& node, const std::string& studyId)
  {
    // Keyed by SOP instance UID, which a file keeps when it is sent, so the maps of two hosts can
    // be compared directly even if their instances are listed in a different order.
    std::map<std::string, std::string> files;
    for (const Json::Value& instance : node.Get("/studies/" + studyId + "/instances"))
    {
      auto result = node.Client().Get("/instances/" + instance["ID"].asString() + "/file");
      EXPECT_TRUE(result && result->status == 200);
      files[instance["MainDicomTags"]["SOPInstanceUID"].asString()] = result ? result->body : "";
    }
    return files;
  }
}

// The study goes out as a job, and the files of both hosts are then compared byte for byte. For
// the first study this includes the JPEG lossless instance, so any conversion or rewriting on the
// way would show.
TEST(PeerStore, SendsAStudyThatArrivesWholeWithTheSameBytes)
{
  PeerNetwork& n = Peers();
  const std::string study = n.sender->LookupStudy(Uid(0));
  ASSERT_FALSE(study.empty());

  Json::Value body;
  body["Resources"].append(study);
  body["Synchronous"] = false;
  const Json::Value job = n.sender->Post("/peers/receiver/store", body.toStyledString());
  ASSERT_TRUE(job["ID"].isString()) << job.toStyledString();
  const Json::Value done = n.sender->WaitForJob(job["ID"].asString());
  EXPECT_EQ("Success", done["State"].asString()) << done.toStyledString();
  EXPECT_EQ("PeerStore", done["Type"].asString());
  EXPECT_EQ(100, done["Progress"].asInt());

  const std::map<std::string, std::string> sent = StudyFiles(*n.sender, study);
  // More than one file is required, so the comparison below cannot succeed on an empty or trivial
  // study.
  ASSERT_GT(sent.size(), 1u);
  EXPECT_EQ(sent.size(), done["Content"]["InstancesCompleted"].asUInt());
  const std::string arrived = n.receiver->LookupStudy(Uid(0));
  ASSERT_FALSE(arrived.empty());
  // EXPECT_TRUE on the comparison keeps the binary contents of the files out of the failure
  // message, where EXPECT_EQ would print both maps.
  EXPECT_TRUE(sent == StudyFiles(*n.receiver, arrived));

  // The peer's own system answer, and the secrets of the entry never in an answer.
  EXPECT_EQ("RECEIVER", n.sender->Get("/peers/receiver/system")["DicomAet"].asString());
  // Joins the expanded list of peers with the finished job, so one search covers both places. The
  // list includes the guarded entry, which is why its token is looked for here as well.
  const std::string descriptions =
    n.sender->Get("/peers?expand").toStyledString() + done.toStyledString();
  EXPECT_EQ(std::string::npos, descriptions.find("alice-secret-91"));
  EXPECT_EQ(std::string::npos, descriptions.find(kWrongToken));
}

TEST(PeerStore, APeerDownOrRefusingTheCredentialsFailsTheJobSayingWhy)
{
  PeerNetwork& n = Peers();
  const std::string study = n.sender->LookupStudy(Uid(1));
  ASSERT_FALSE(study.empty());
  const struct
  {
    const char* peer;
    const char* reason;
  } cases[] = {
    {"down", "cannot be reached"},
    {"guarded", "refused the credentials"},
  };
  for (const auto& c : cases)
  {
    Json::Value body;
    body["Resources"].append(study);
    body["Synchronous"] = false;
    // The request succeeds and returns a job even though the peer cannot accept the study: the
    // peer is contacted by the job, so the failure has to be read there.
    const Json::Value job =
      n.sender->Post(std::string("/peers/") + c.peer + "/store", body.toStyledString());
    ASSERT_TRUE(job["ID"].isString()) << c.peer;
    const Json::Value done = n.sender->WaitForJob(job["ID"].asString());
    EXPECT_EQ("Failure", done["State"].asString()) << c.peer;
    const std::string text = done.toStyledString();
    EXPECT_NE(std::string::npos, text.find(c.reason)) << c.peer << "\n" << text;
    EXPECT_EQ(std::string::npos, text.find(kWrongToken)) << c.peer;
    // Neither peer takes a single instance, so nothing may count as completed and the failed count
    // must be above zero.
    EXPECT_EQ(0u, done["Content"]["InstancesCompleted"].asUInt()) << c.peer;
    EXPECT_GT(done["Content"]["InstancesFailed"].asUInt(), 0u) << c.peer;

    // The same reason has to appear when the peer's system information is asked for directly. The
    // assertion concerns the sender, which must answer even when it reports a failure of the peer.
    auto system = n.sender->Client().Get(std::string("/peers/") + c.peer + "/system");
    ASSERT_TRUE(system);
    EXPECT_NE(200, system->status) << c.peer;
    EXPECT_NE(std::string::npos, system->body.find(c.reason)) << c.peer << "\n" << system->body;
  }
}

TEST(PeerStore, AnInstanceThePeerRefusesFailsTheJobOnceTheOthersArrived)
{
  // A sender of its own, one of whose stored files is damaged on disk: the peer refuses that one
  // file and stores every other, whichever of the sender's connections carries it. (Each test
  // runs in a process of its own: the receiver does not have the study yet.)
  PeerNetwork& n = Peers();
  DevHost::TemporaryDirectory folder;
  Json::Value configuration;
  configuration["Peers"]["receiver"].append(
    "http://127.0.0.1:" + std::to_string(n.receiver->GetHttpPort()) + "/");
  // Declared after its folder, so the host is destroyed before the folder is removed. A separate
  // host is used because the damage done below would otherwise stay in the sender that Peers()
  // shares.
  DevHostNode sender(folder.Path(), "DAMAGED", FindFreePort(), Json::objectValue, 3, configuration);
  for (const std::string& file : network_->files)
  {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    auto result = sender.Client().Post("/instances", bytes, "application/dicom");
    ASSERT_TRUE(result && result->status == 200) << file;
  }
  const std::string study = sender.LookupStudy(Uid(0));
  const Json::Value instances = sender.Get("/studies/" + study + "/instances");
  // With at least three instances, damaging the second leaves others before and after it in the
  // list. That makes it visible if the job stopped at the first refusal.
  ASSERT_GT(instances.size(), 2u);
  const Json::Value& damaged = instances[1];
  // A stored file is named after the Uuid of its "dicom" attachment and not after the instance, so
  // the Uuid is needed to find it on disk.
  const std::string uuid =
    sender.Get("/instances/" + damaged["ID"].asString() + "/attachments?expand")["dicom"]["Uuid"]
      .asString();
  bool found = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path("storage")))
  {
    if (entry.path().filename() == uuid + ".dcm")
    {
      // Truncating replaces the whole content under the same name. The temporary stream is closed
      // at the end of this statement, so the text is on disk before the job starts. The host still
      // lists the instance and will try to send it.
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "not a DICOM file";
      found = true;
    }
  }
  ASSERT_TRUE(found) << uuid;

  Json::Value body;
  body["Resources"].append(study);
  body["Synchronous"] = false;
  const Json::Value job = sender.Post("/peers/receiver/store", body.toStyledString());
  ASSERT_TRUE(job["ID"].isString()) << job.toStyledString();
  const Json::Value done = sender.WaitForJob(job["ID"].asString());
  // One refused instance is enough for the job to end as "Failure", even though the rest arrived.
  // For this study of 3 instances the counts must be 2 completed and 1 failed.
  EXPECT_EQ("Failure", done["State"].asString()) << done.toStyledString();
  const Json::Value& content = done["Content"];
  EXPECT_EQ(instances.size() - 1, content["InstancesCompleted"].asUInt());
  EXPECT_EQ(1u, content["InstancesFailed"].asUInt());
  ASSERT_EQ(1u, content["FailedInstances"].size());
  EXPECT_EQ(damaged["ID"], content["FailedInstances"][0]);
  // FailedInstances holds the sender's own identifier, while the description names the SOP
  // instance UID, which has the same meaning on both hosts.
  EXPECT_NE(std::string::npos, done["ErrorDescription"].asString().find(
                                 damaged["MainDicomTags"]["SOPInstanceUID"].asString()))
    << done.toStyledString();
  const std::string arrived = n.receiver->LookupStudy(Uid(0));
  ASSERT_FALSE(arrived.empty());
  EXPECT_EQ(instances.size() - 1, n.receiver->Get("/studies/" + arrived + "/instances").size());
}

TEST(PeerAccelerator, SendsAStudyWithGzipBodiesThatArrivesWholeAndIsListedAsAnExtension)
{
  PeerNetwork& n = Peers();
  bool listed = false;
  for (const Json::Value& id : n.sender->Get("/plugins"))
  {
    // The flag is combined with "or", so a later entry with another name does not undo a match
    // already found.
    listed = listed || id.asString() == "peer-accelerator";
  }
  EXPECT_TRUE(listed);

  const std::string study = n.sender->LookupStudy(Uid(2));
  ASSERT_FALSE(study.empty());
  Json::Value body;
  // This route takes each resource as an object with a level and an ID, and the peer's name in the
  // body, whereas the /peers route takes bare identifiers and has the peer in its path.
  body["Resources"][0]["Level"] = "Study";
  body["Resources"][0]["ID"] = study;
  body["Compression"] = "gzip";
  body["Peer"] = "receiver";
  body["Synchronous"] = false;
  const Json::Value job = n.sender->Post("/peer-accelerator/send", body.toStyledString());
  ASSERT_TRUE(job["ID"].isString()) << job.toStyledString();
  const Json::Value done = n.sender->WaitForJob(job["ID"].asString());
  EXPECT_EQ("Success", done["State"].asString()) << done.toStyledString();
  EXPECT_EQ("PeerAcceleratorSend", done["Type"].asString());
  // The synthetic images compress well: what travelled is smaller than the files.
  EXPECT_LT(done["Content"]["SentBytes"].asUInt64(),
            done["Content"]["UncompressedBytes"].asUInt64());

  const std::map<std::string, std::string> sent = StudyFiles(*n.sender, study);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.size(), done["Content"]["InstancesCompleted"].asUInt());
  const std::string arrived = n.receiver->LookupStudy(Uid(2));
  ASSERT_FALSE(arrived.empty());
  // Compression applies to the transfer only: the receiver must hold the files exactly as they
  // were before gzip.
  EXPECT_TRUE(sent == StudyFiles(*n.receiver, arrived));

  // Mistakes in the body are refused before any job starts.
  const struct
  {
    const char* body;
    int status;
  } refused[] = {
    {"{\"Resources\": [{\"Level\": \"Study\", \"ID\": \"x\"}], \"Peer\": \"nobody\"}", 404},
    {"{\"Resources\": [], \"Peer\": \"receiver\"}", 400},
    {"{\"Resources\": [{\"Level\": \"Frame\", \"ID\": \"x\"}], \"Peer\": \"receiver\"}", 400},
    {"{\"Resources\": [{\"Level\": \"Study\", \"ID\": \"x\"}], \"Peer\": \"receiver\", "
     "\"Compression\": \"zip\"}",
     400},
  };
  for (const auto& c : refused)
  {
    int status = 0;
    // An unknown peer gives 404 and the other mistakes give 400. The ID "x" matches no resource,
    // yet the rows with a bad level or compression still expect 400, so those mistakes have to be
    // reported ahead of the missing resource.
    n.sender->Post("/peer-accelerator/send", c.body, &status);
    EXPECT_EQ(c.status, status) << c.body;
  }
}

TEST(PeerAccelerator, IsAbsentUnlessItsExtensionIsPretended)
{
  int status = 0;
  // The receiver was started without any extension in its configuration. The empty body would be a
  // mistake for the route itself, so the 404 shows that the route does not exist there and not
  // that its content was refused.
  Peers().receiver->Post("/peer-accelerator/send", "{}", &status);
  EXPECT_EQ(404, status);
}
