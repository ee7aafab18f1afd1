// The archive over real HTTP: lumora-devhost runs as its own process on 127.0.0.1.
#include "TestData.h"

#include "Support/FreePort.h"
#include "Support/HostStart.h"
#include "Support/Spawn.h"

#include "Dicom/Utf8Text.h"
#include "Dicom/ZipArchiveWriter.h"

#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  using TestSupport::FindFreePort;

  // One lumora-devhost process, its output in a log file; it also exits by itself after ten
  // minutes or with the tests. Ended by its process id.
  class DevHostProcess
  {
  public:
    // Starts the host as the configuration says and waits until it listens on `port` (see
    // Support/HostStart.h) or exits.
    DevHostProcess(const std::string& configPath, int port, const std::string& logPath) :
      port_(port),
      logPath_(logPath)
    {
      // The two switches bound the life of the host from its own side, so a test run that crashes
      // before the destructor runs does not leave it behind for good.
      pid_ = TestSupport::Spawn(
        {LUMORA_DEVHOST_PATH, configPath, "--exit-after-seconds=600", "--exit-with-parent"},
        logPath);
      start_ =
        TestSupport::WaitForHostToListen(exitStatus_, pid_, static_cast<uint16_t>(port), logPath);
      // An exited host has no process left to end. With pid_ at -1 the destructor skips it;
      // handing -1 to kill() would signal every process the user may signal.
      if (start_ == TestSupport::HostStart_Exited)
      {
        pid_ = -1;
      }
      else if (start_ == TestSupport::HostStart_Listening &&
               !TestSupport::AnswersARequest(static_cast<uint16_t>(port)))
      {
        // A host that accepts connections but does not answer is of no use to a test, so it is
        // recorded as timed out and IsListening() turns false.
        start_ = TestSupport::HostStart_TimedOut;
      }
    }

    ~DevHostProcess()
    {
      if (pid_ > 0)
      {
        // SIGTERM asks for an orderly end, and waitpid blocks until the process is really gone.
        // Restart() relies on that: the port and the storage must be free before the next host
        // starts.
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
      }
    }

    bool IsListening() const { return start_ == TestSupport::HostStart_Listening; }
    bool LostItsPort() const
    {
      // Both conditions are needed: an exit for another reason, such as a bad configuration, would
      // happen again on the next port, so StartHost does not retry it.
      return start_ == TestSupport::HostStart_Exited && exitStatus_ == TestSupport::kHostPortTaken;
    }
    int GetPort() const { return port_; }
    std::string Log() const { return TestSupport::ReadLog(logPath_); }

    // The largest resident size the host has had, in kB (VmHWM).
    long PeakResidentKilobytes() const
    {
      // Reads the line from Linux's /proc. For "VmHWM:   51200 kB" stol skips the blanks and stops
      // before the unit, giving 51200. Without such a line, as for a process that is gone, the
      // result is -1.
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      while (std::getline(status, line))
      {
        if (line.compare(0, 6, "VmHWM:") == 0)
        {
          return std::stol(line.substr(6));
        }
      }
      return -1;
    }

  private:
    pid_t pid_;
    int port_;
    std::string logPath_;
    TestSupport::HostStart start_;
    // Set here because the constructor's body passes it on to be filled; it has a known value even
    // when the host never exits.
    int exitStatus_ = -1;
  };

  // A host on a free port with its storage in `folder` and these further members of its
  // configuration ("" or `"Key": value, ...`); on another port when the one chosen was taken
  // before the host could bind it.
  std::unique_ptr<DevHostProcess> StartHost(const TemporaryDirectory& folder,
                                            const std::string& moreMembers = "")
  {
    // Between choosing a free port and the host binding it, another process can take it. Just that
    // outcome leads to another round, five at most; after the fifth the last host is returned as
    // it is, so callers check IsListening().
    std::unique_ptr<DevHostProcess> host;
    for (int attempt = 0; attempt < 5 && (!host || host->LostItsPort()); attempt++)
    {
      const int port = FindFreePort();
      // Rewritten in each round, since the port is part of it. The configuration holds a //
      // comment, so starting the host also shows that it reads JSON with comments there, although
      // request bodies may not have them.
      std::ofstream config(folder.Path("config.json"), std::ios::trunc);
      config << "{ // dev host of the archive tests\n \"HttpPort\": " << port
             << ", \"StorageDirectory\": \"" << folder.Path("storage") << "\""
             << (moreMembers.empty() ? "" : ", " + moreMembers) << " }";
      config.close();
      // Destroys the previous attempt first. A single reset(new ...) would construct the next host
      // while the old object was still alive.
      host.reset();
      host.reset(new DevHostProcess(folder.Path("config.json"), port, folder.Path("host.log")));
    }
    return host;
  }

  // A request that got no answer yields a null value. Looking up members of it gives null again,
  // so a comparison on the result fails in the usual way instead of dereferencing a missing
  // response.
  Json::Value ToJson(const httplib::Result& result)
  {
    Json::Value value;
    if (result)
    {
      ParseJson(value, result->body);
    }
    return value;
  }

  // Unlike the in-process fixture, this one starts a single host per test suite and process. Tests
  // run in the same process share its storage, change log and jobs, so they upload what they need
  // and compare with counts taken before a step.
  class HttpArchiveTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      directory_ = new TemporaryDirectory;
      samples_ = new SampleSet(MakeSampleSet(4));
      // No study turns stable while a test runs, so that reads of the change log compare.
      process_ = StartHost(*directory_, R"("StableAge": 3600)").release();
      // Kept apart from the process object because Restart() deletes that object and needs the
      // same port again.
      port_ = process_->GetPort();
    }

    static void TearDownTestSuite()
    {
      // The host goes first and is waited for; it must not be writing when the directory below it
      // is removed.
      delete process_;
      delete samples_;
      delete directory_;
    }

    // Asserted before each test, so that a host that failed to start is reported with its log
    // instead of a series of refused connections.
    void SetUp() override { ASSERT_TRUE(process_->IsListening()) << process_->Log(); }

    // Stops the host and starts it again on the same port and storage.
    static void Restart()
    {
      // The old host has to be gone before the new one binds the port. The configuration file is
      // the one StartHost wrote, so storage and settings are unchanged.
      delete process_;
      process_ =
        new DevHostProcess(directory_->Path("config.json"), port_, directory_->Path("host.log"));
    }

    httplib::Client Client()
    {
      // Each call makes a separate client with a read timeout of 60 seconds, enough for
      // synchronous work and still a limit if the host hangs.
      httplib::Client client("127.0.0.1", port_);
      client.set_read_timeout(60, 0);
      return client;
    }

    Json::Value Upload(size_t index)
    {
      return ToJson(Client().Post("/instances", samples_->files[index], "application/dicom"));
    }

    void UploadAll()
    {
      // Files the host already has are answered as stored and change nothing, so this can start
      // any test, and it brings back samples that an earlier test deleted.
      for (size_t i = 0; i < samples_->files.size(); i++)
      {
        Upload(i);
      }
    }

    std::string StudyId(unsigned int k)
    {
      // The host turns the DICOM UID into its own identifier. The answer is a list; if it is empty
      // the result is an empty string, not an error.
      return ToJson(Client().Post("/tools/lookup", SampleStudyUid(k), "text/plain"))[0]["ID"]
        .asString();
    }

    Json::Value WaitForJob(const std::string& id)
    {
      Json::Value job;
      // Polls every 50 ms until the job has ended, for at most 120 seconds. At the deadline the
      // last state seen is returned, so callers must check State; their assertion then prints what
      // the job was doing.
      for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
           std::chrono::steady_clock::now() < deadline;)
      {
        job = ToJson(Client().Get("/jobs/" + id));
        if (job["State"] == "Success" || job["State"] == "Failure")
        {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return job;
    }

    static TemporaryDirectory* directory_;
    static SampleSet* samples_;
    static DevHostProcess* process_;
    static int port_;
  };

  TemporaryDirectory* HttpArchiveTest::directory_ = nullptr;
  SampleSet* HttpArchiveTest::samples_ = nullptr;
  DevHostProcess* HttpArchiveTest::process_ = nullptr;
  int HttpArchiveTest::port_ = 0;
}

TEST_F(HttpArchiveTest, UploadAcceptsDicomFilesAndZipsAndRefusesTheRest)
{
  httplib::Client client = Client();
  // The status is "Success" just for an instance the host does not have yet, so this needs a
  // storage without the first sample. The same file sent again below must then be recognized.
  Json::Value first = Upload(0);
  EXPECT_EQ("Success", first["Status"].asString());
  for (const char* member : {"ID", "ParentPatient", "ParentStudy", "ParentSeries", "Path"})
  {
    EXPECT_TRUE(first[member].isString()) << member;
  }
  EXPECT_EQ("AlreadyStored", Upload(0)["Status"].asString());

  // A ZIP of three files and a text entry: three stored, the text refused with why.
  const std::string zipPath = directory_->Path("upload.zip");
  {
    // The inner block ends the writer's life before the file is read back for the upload.
    ZipArchiveWriter zip(zipPath);
    for (size_t i = 1; i <= 3; i++)
    {
      zip.AddBuffer("folder/" + std::to_string(i) + ".dcm", samples_->files[i]);
    }
    zip.AddBuffer("readme.txt", "not DICOM");
    zip.Close();
  }
  // The extra parentheses around the first iterator keep the next declaration from being parsed as
  // a function.
  std::ifstream stream(zipPath, std::ios::binary);
  const std::string zipBytes((std::istreambuf_iterator<char>(stream)),
                             std::istreambuf_iterator<char>());
  auto zipped = client.Post("/instances", zipBytes, "application/zip");
  ASSERT_TRUE(zipped);
  EXPECT_EQ(200, zipped->status);
  const Json::Value records = ToJson(zipped);
  // One record for each entry and in the order of the ZIP, so position 3 is the text file. The
  // refusal of one entry does not turn the status of the whole answer into an error.
  ASSERT_EQ(4u, records.size());
  for (Json::ArrayIndex i = 0; i < 3; i++)
  {
    EXPECT_EQ("Success", records[i]["Status"].asString());
    EXPECT_EQ("folder/" + std::to_string(i + 1) + ".dcm", records[i]["Entry"].asString());
  }
  EXPECT_EQ("Refused", records[3]["Status"].asString());
  EXPECT_EQ("readme.txt", records[3]["Entry"].asString());
  EXPECT_NE(std::string::npos, records[3]["Message"].asString().find("Not a DICOM file"))
    << records[3].toStyledString();

  {
    ZipArchiveWriter zip(zipPath);
    zip.AddBuffer("readme.txt", "not DICOM");
    zip.Close();
  }
  std::ifstream textStream(zipPath, std::ios::binary);
  const std::string textZip((std::istreambuf_iterator<char>(textStream)),
                            std::istreambuf_iterator<char>());
  auto empty = client.Post("/instances", textZip, "application/zip");
  ASSERT_TRUE(empty);
  // Even a ZIP in which nothing could be stored is answered with 200 and a record, while a single
  // body that is no DICOM file gets 400 below.
  EXPECT_EQ(200, empty->status);
  const Json::Value nothing = ToJson(empty);
  ASSERT_EQ(1u, nothing.size());
  EXPECT_EQ("Refused", nothing[0]["Status"].asString());

  // Taken after the successful uploads, so that the comparison at the end covers the three refused
  // bodies alone.
  const Json::Value before = ToJson(client.Get("/statistics"));
  const struct
  {
    // A std::string and not a pointer, because the second body starts with 128 zero bytes that
    // would end a C string at once.
    std::string body;
    const char* proves;
  } refused[] = {
    {"hello, world", "plain text"},
    {std::string(128, '\0') + "DICMbroken", "a DICOM marker without a dataset"},
    {"PK\x03\x04garbage", "a broken ZIP"},
  };
  for (const auto& test : refused)
  {
    auto result = client.Post("/instances", test.body, "application/octet-stream");
    ASSERT_TRUE(result);
    EXPECT_EQ(400, result->status) << test.proves;
    // The upload report shows "Message": it must say why, not only name the error code.
    const Json::Value error = ToJson(result);
    EXPECT_NE("Bad file format", error["Message"].asString()) << test.proves;
    EXPECT_EQ(error["Details"], error["Message"]) << test.proves;
  }
  EXPECT_EQ(before, ToJson(client.Get("/statistics")));
}

TEST_F(HttpArchiveTest, ResourcesAnswerTheMembersTheApplicationUses)
{
  UploadAll();
  httplib::Client client = Client();
  const std::string study = StudyId(1);

  const Json::Value record = ToJson(client.Get(
    "/studies/" + study + "?requestedTags=ModalitiesInStudy;NumberOfStudyRelatedInstances"));
  // The two modalities are joined with a single backslash, DICOM's separator of values. The count
  // of 3 is two MR slices and one document.
  EXPECT_EQ("DOC\\MR", record["RequestedTags"]["ModalitiesInStudy"].asString());
  EXPECT_EQ("3", record["RequestedTags"]["NumberOfStudyRelatedInstances"].asString());
  EXPECT_EQ("LUM-0002", record["PatientMainDicomTags"]["PatientID"].asString());

  const Json::Value series = ToJson(client.Get("/studies/" + study + "/series"));
  ASSERT_EQ(2u, series.size());
  // The MR series comes first and the document second; the following requests, and the next test
  // too, depend on that order.
  const std::string mr = series[0]["ID"].asString();
  const Json::Value instances = ToJson(client.Get("/series/" + mr + "/instances"));
  ASSERT_EQ(2u, instances.size());
  EXPECT_EQ(1, instances[0]["IndexInSeries"].asInt());
  EXPECT_EQ("MR", series[0]["MainDicomTags"]["Modality"].asString());

  // Asks across the series of the study, so the requested tag is checked on the third instance as
  // well and not just on one from the first series.
  const Json::Value expanded =
    ToJson(client.Get("/studies/" + study + "/instances?expanded&requestedTags=SOPClassUID"));
  ASSERT_EQ(3u, expanded.size());
  EXPECT_TRUE(expanded[2]["RequestedTags"]["SOPClassUID"].isString());

  const std::string instance = instances[0]["ID"].asString();
  EXPECT_EQ(study, ToJson(client.Get("/series/" + mr + "/study"))["ID"].asString());
  EXPECT_EQ(study, ToJson(client.Get("/instances/" + instance + "/study"))["ID"].asString());
  EXPECT_EQ(
    "Smith^John",
    ToJson(client.Get("/instances/" + instance + "/tags"))["0010,0010"]["Value"].asString());
  EXPECT_EQ("MR",
            ToJson(client.Get("/instances/" + instance + "/tags?simplify"))["Modality"].asString());
  EXPECT_EQ(
    "1.2.840.10008.5.1.4.1.1.4",
    ToJson(client.Get("/instances/" + instance + "/header"))["0002,0002"]["Value"].asString());
  EXPECT_EQ(
    "1",
    ToJson(client.Get("/instances/" + instance + "/metadata?expand"))["IndexInSeries"].asString());
  EXPECT_EQ(3, ToJson(client.Get("/studies/" + study + "/statistics"))["CountInstances"].asInt());
  EXPECT_TRUE(ToJson(client.Get("/instances/" + instance + "/attachments?expand"))["dicom"]["Size"]
                .isIntegral());
  // Compared with an empty list and not with null: null is what ToJson gives for a request without
  // an answer, and it would hide a failure.
  EXPECT_EQ(Json::Value(Json::arrayValue),
            ToJson(client.Get("/studies/" + study + "/attachments")));

  // The third path uses an identifier that exists, but as a study. An identifier of the wrong
  // level has to count as unknown.
  for (const std::string& path :
       std::vector<std::string>{"/studies/unknown", "/series/unknown/instances",
                                "/instances/" + study + "/tags", "/jobs/unknown"})
  {
    auto result = client.Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(404, result->status) << path;
  }

  // The stored name is Smith^John, so the match shows that the wildcards work on both sides and
  // that the case of letters does not matter.
  const Json::Value found = ToJson(client.Post(
    "/tools/find",
    R"({"Level":"Study","Query":{"PatientName":"*SMITH*"},"Expand":true,"Limit":10,"RequestedTags":["ModalitiesInStudy"]})",
    "application/json"));
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(study, found[0]["ID"].asString());
  auto malformed = client.Post("/tools/find", "{\"Level\":", "application/json");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(400, malformed->status);
}

TEST_F(HttpArchiveTest, FilesComeOutAsPreviewsDocumentsAndArchives)
{
  UploadAll();
  httplib::Client client = Client();
  const Json::Value series = ToJson(client.Get("/studies/" + StudyId(1) + "/series"));
  const std::string mrInstance = series[0]["Instances"][0].asString();
  const std::string pdfInstance = series[1]["Instances"][0].asString();

  auto file = client.Get("/instances/" + mrInstance + "/file");
  ASSERT_TRUE(file);
  // A DICOM file has a preamble of 128 bytes, and the marker follows it at offset 128.
  EXPECT_EQ("DICM", file->body.substr(128, 4));
  auto preview = client.Get("/instances/" + mrInstance + "/preview");
  ASSERT_TRUE(preview);
  EXPECT_EQ("image/png", preview->get_header_value("Content-Type"));
  EXPECT_EQ("\x89PNG", preview->body.substr(0, 4));
  auto pdf = client.Get("/instances/" + pdfInstance + "/pdf");
  ASSERT_TRUE(pdf);
  EXPECT_EQ("%PDF-", pdf->body.substr(0, 5));
  auto noImage = client.Get("/instances/" + pdfInstance + "/preview");
  ASSERT_TRUE(noImage);
  // The same refusal as in the in-process preview test, now seen as the HTTP status for an
  // unsupported media type.
  EXPECT_EQ(415, noImage->status);

  // The study's ZIP holds its three instances, each as it was uploaded.
  const std::string zipPath = directory_->Path("download.zip");
  auto archive = client.Get("/studies/" + StudyId(1) + "/archive");
  ASSERT_TRUE(archive);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before zip_open reads it.
  std::ofstream(zipPath, std::ios::binary) << archive->body;
  int error = 0;
  zip_t* zip = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(nullptr, zip);
  EXPECT_EQ(3, zip_get_num_entries(zip, 0));
  EXPECT_NE(std::string::npos, std::string(zip_get_name(zip, 0, 0)).find("LUM-0002 Smith John/"));
  zip_close(zip);

  // The media of two studies: a DICOMDIR that DCMTK reads, with one image record per instance.
  auto media = client.Get("/tools/create-media?resources=" + StudyId(0) + "," + StudyId(1));
  ASSERT_TRUE(media);
  ASSERT_EQ(200, media->status);
  std::ofstream(zipPath, std::ios::binary) << media->body;
  zip = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(nullptr, zip);
  // One DICOMDIR, three instances of study 0 and three of study 1.
  EXPECT_EQ(7, zip_get_num_entries(zip, 0)) << "DICOMDIR and six instances";
  zip_file_t* entry = zip_fopen(zip, "DICOMDIR", 0);
  ASSERT_NE(nullptr, entry);
  std::string dicomdir;
  char buffer[4096];
  zip_int64_t read;
  // zip_fread returns 0 at the end and -1 on an error; both end the loop, so a read error leaves a
  // short DICOMDIR that the parser below has to notice.
  while ((read = zip_fread(entry, buffer, sizeof(buffer))) > 0)
  {
    dicomdir.append(buffer, static_cast<size_t>(read));
  }
  zip_fclose(entry);
  zip_close(zip);
  const std::string dicomdirPath = directory_->Path("DICOMDIR");
  // DcmDicomDir reads from a path, so the extracted entry goes to a file first.
  std::ofstream(dicomdirPath, std::ios::binary) << dicomdir;
  DcmDicomDir parsed(dicomdirPath.c_str());
  ASSERT_TRUE(parsed.error().good());
  DcmDirectoryRecord& root = parsed.getRootRecord();
  EXPECT_EQ(2u, root.cardSub()) << "two patients";

  // A parameter that is present but names nothing is a bad request, not an empty archive.
  auto noResources = client.Get("/tools/create-archive?resources=");
  ASSERT_TRUE(noResources);
  EXPECT_EQ(400, noResources->status);
}

TEST_F(HttpArchiveTest, ChangesLabelsAndDeletions)
{
  UploadAll();
  httplib::Client client = Client();
  const std::string study = StudyId(2);

  // %20 reaches the host as a space inside the label, which it must refuse; the plain word
  // afterwards is accepted.
  auto bad = client.Put("/studies/" + study + "/labels/chest%20x-ray", "", "text/plain");
  ASSERT_TRUE(bad);
  EXPECT_EQ(400, bad->status);
  auto good = client.Put("/studies/" + study + "/labels/chest", "", "text/plain");
  ASSERT_TRUE(good);
  EXPECT_EQ(200, good->status);
  EXPECT_EQ("chest", ToJson(client.Get("/studies/" + study + "/labels"))[0].asString());
  EXPECT_NE(std::string::npos, client.Get("/tools/labels")->body.find("chest"));

  // Remembered now so that the read with since= at the end of the test returns just what happened
  // after it.
  const int64_t last = ToJson(client.Get("/changes?last"))["Last"].asInt64();
  EXPECT_GT(last, 0);
  const Json::Value page = ToJson(client.Get("/changes?since=0&limit=3"));
  EXPECT_EQ(3u, page["Changes"].size());
  // The log starts with the patient, because a first instance creates its parents from the top
  // down.
  EXPECT_EQ("NewPatient", page["Changes"][0]["ChangeType"].asString());

  // A bulk deletion naming an unknown resource deletes nothing.
  auto refused = client.Post("/tools/bulk-delete",
                             "{\"Resources\":[\"" + study + "\",\"unknown\"]}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(404, refused->status);
  // The known study was listed before the unknown one. That it is still there shows that the whole
  // list is checked before anything is deleted.
  EXPECT_EQ(study, ToJson(client.Get("/studies/" + study))["ID"].asString());

  auto deleted = client.Delete("/studies/" + study);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(200, deleted->status);
  // Null because this was the patient's last study: the patient goes with it, and no ancestor
  // remains to be named.
  EXPECT_TRUE(ToJson(deleted)["RemainingAncestor"].isNull());
  EXPECT_EQ(404, client.Get("/studies/" + study)->status);
  const Json::Value after = ToJson(client.Get("/changes?since=" + std::to_string(last)));
  EXPECT_EQ("Deleted", after["Changes"][0]["ChangeType"].asString());
}

TEST_F(HttpArchiveTest, ModificationAndMergeRunAsJobs)
{
  UploadAll();
  httplib::Client client = Client();
  const std::string study = StudyId(3);

  // With Synchronous false the answer comes before the work is done. It carries the job's
  // identifier and path, and the result has to be fetched from the job.
  const Json::Value started = ToJson(client.Post(
    "/studies/" + study + "/modify",
    R"({"Replace":{"StudyDescription":"Modified"},"Remove":[],"Keep":[],"KeepSource":false,"KeepLabels":true,"Force":true,"Synchronous":false})",
    "application/json"));
  ASSERT_TRUE(started["ID"].isString());
  EXPECT_EQ("/jobs/" + started["ID"].asString(), started["Path"].asString());
  const Json::Value job = WaitForJob(started["ID"].asString());
  ASSERT_EQ("Success", job["State"].asString()) << job.toStyledString();
  EXPECT_EQ("ResourceModification", job["Type"].asString());
  // Progress is read from the same answer as the state, so a job that reports success must already
  // stand at 100.
  EXPECT_EQ(100, job["Progress"].asInt());
  EXPECT_EQ("Study", job["Content"]["Type"].asString());
  const Json::Value modified = ToJson(client.Get("/studies/" + job["Content"]["ID"].asString()));
  EXPECT_EQ("Modified", modified["MainDicomTags"]["StudyDescription"].asString());
  // KeepSource was false, so the old identifier must be gone once the job has ended.
  EXPECT_EQ(404, client.Get("/studies/" + study)->status);

  // Merge: the series of study 1 move into study 0.
  const Json::Value series = ToJson(client.Get("/studies/" + StudyId(1) + "/series"));
  // Just the first series of study 1 is moved. The second stays behind, and the failing
  // modification below needs it there.
  const Json::Value merge = ToJson(client.Post("/studies/" + StudyId(0) + "/merge",
                                               "{\"Resources\":[\"" + series[0]["ID"].asString() +
                                                 "\"],\"KeepSource\":false,\"Synchronous\":false}",
                                               "application/json"));
  const Json::Value merged = WaitForJob(merge["ID"].asString());
  ASSERT_EQ("Success", merged["State"].asString()) << merged.toStyledString();
  EXPECT_EQ("MergeStudy", merged["Type"].asString());
  EXPECT_EQ(StudyId(0), merged["Content"]["TargetStudy"].asString());

  // An anonymization whose body is not JSON is refused at once; a failing job reports why.
  auto refused =
    client.Post("/studies/" + StudyId(0) + "/anonymize", "not json", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(400, refused->status);
  // The body is well formed, so the request itself is accepted and the conflict comes up while the
  // job runs: study 0 belongs to another patient than this series. It is the case of the
  // in-process hierarchy test, seen through the job's record.
  const Json::Value breaking =
    ToJson(client.Post("/series/" + series[1]["ID"].asString() + "/modify",
                       "{\"Replace\":{\"StudyInstanceUID\":\"" + SampleStudyUid(0) +
                         "\"},\"Force\":true,\"Synchronous\":false}",
                       "application/json"));
  const Json::Value failed = WaitForJob(breaking["ID"].asString());
  EXPECT_EQ("Failure", failed["State"].asString());
  EXPECT_EQ(8, failed["ErrorCode"].asInt());
  EXPECT_NE(std::string::npos, failed["ErrorDescription"].asString().find("hierarchy"));
}

TEST_F(HttpArchiveTest, ToolsAnswerUidsLogLevelsAndNewInstances)
{
  UploadAll();
  httplib::Client client = Client();
  auto uid = client.Get("/tools/generate-uid?level=study");
  ASSERT_TRUE(uid);
  EXPECT_EQ(200, uid->status);
  // A UID consists of digits and dots; finding no other character is enough here, as each call may
  // give a different one.
  EXPECT_EQ(std::string::npos, uid->body.find_first_not_of("0123456789."));
  EXPECT_EQ(400, client.Get("/tools/generate-uid?level=galaxy")->status);

  EXPECT_EQ(200, client.Put("/tools/log-level", "verbose", "text/plain")->status);
  EXPECT_EQ("verbose", client.Get("/tools/log-level")->body);
  // The refused name must leave the level as it was, which the next request confirms by reading
  // "verbose" again.
  EXPECT_EQ(400, client.Put("/tools/log-level", "loud", "text/plain")->status);
  EXPECT_EQ("verbose", client.Get("/tools/log-level")->body);
  // Put back because the host is shared: later tests in this process would otherwise run with
  // verbose logging.
  client.Put("/tools/log-level", "default", "text/plain");

  // The 20 base64 characters decode to the 15 bytes compared below. Fifteen is a multiple of
  // three, so there is no padding.
  const std::string body = "{\"Parent\":\"" + StudyId(2) +
                           "\",\"Tags\":{\"SeriesDescription\":\"Report\"},"
                           "\"Content\":\"data:application/pdf;base64,JVBERi0xLjQKJSVFT0YK\"}";
  const Json::Value created = ToJson(client.Post("/tools/create-dicom", body, "application/json"));
  EXPECT_EQ(StudyId(2), created["ParentStudy"].asString());
  EXPECT_EQ("%PDF-1.4\n%%EOF\n",
            client.Get("/instances/" + created["ID"].asString() + "/pdf")->body);
  auto orphan = client.Post(
    "/tools/create-dicom",
    R"({"Parent":"unknown","Content":"data:application/pdf;base64,JVBERi0K"})", "application/json");
  ASSERT_TRUE(orphan);
  // The unknown parent is named in the body, not in the path, so the answer is 400 and not the 404
  // of an unknown address.
  EXPECT_EQ(400, orphan->status);
}

TEST_F(HttpArchiveTest, ArchiveSurvivesARestartOfTheHost)
{
  UploadAll();
  httplib::Client client = Client();
  client.Put("/studies/" + StudyId(0) + "/labels/kept", "", "text/plain");
  // Taken before the stop. Statistics, the end of the change log and a label together cover three
  // kinds of stored state.
  const Json::Value before = ToJson(client.Get("/statistics"));
  const Json::Value last = ToJson(client.Get("/changes?last"));

  Restart();
  ASSERT_TRUE(process_->IsListening()) << process_->Log();
  httplib::Client again = Client();
  EXPECT_EQ(before, ToJson(again.Get("/statistics")));
  EXPECT_EQ(last["Last"], ToJson(again.Get("/changes?last"))["Last"]);
  // The search by label goes to the new process, so a label that lived just in the memory of the
  // old one would not be found.
  const Json::Value labelled =
    ToJson(again.Post("/tools/find", R"({"Level":"Study","Labels":["kept"]})", "application/json"));
  EXPECT_EQ(1u, labelled.size());
}

TEST_F(HttpArchiveTest, MalformedBodiesAreRefusedWithAMessageAndChangeNothing)
{
  UploadAll();
  httplib::Client client = Client();
  const std::string study = StudyId(2);
  const std::string modify = "/studies/" + study + "/modify";
  // Enough nesting to be a burden for a parser that recurses once per bracket. It is sent once
  // closed and once cut off, so the depth is refused whether or not the text would turn out
  // complete.
  const std::string deep(5000, '[');
  struct Case
  {
    const char* what;
    std::string path;
    std::string body;
  };
  // The first nine bodies break the syntax or repeat a member; the rest are well-formed JSON with
  // a number out of range. 2^63 is one more than a signed 64-bit integer holds, 2^64-1 fits just
  // an unsigned one, and 1e400 exceeds the largest double.
  const Case cases[] = {
    {"trailing comma", modify, R"({"Replace":{"StudyDescription":"X"},"Force":true,})"},
    {"trailing text", modify, R"({"Replace":{"StudyDescription":"X"},"Force":true} and more)"},
    {"two values", modify, R"({"Force":true} {"Force":true})"},
    {"duplicate member", modify,
     R"({"Replace":{"StudyDescription":"X"},"Replace":{"StudyDescription":"Y"}})"},
    {"comment", modify, R"({"Replace":{"StudyDescription":"X"} /* why not */})"},
    {"single quotes", modify, "{'Replace':{}}"},
    {"nested 5,000 deep", modify, deep + std::string(5000, ']')},
    {"nested 5,000 deep, unclosed", "/tools/find", deep},
    {"empty body", modify, ""},
    {"Limit of 2^64-1", "/tools/find",
     R"({"Level":"Study","Query":{},"Limit":18446744073709551615})"},
    {"Since of 2^64-1", "/tools/find",
     R"({"Level":"Study","Query":{},"Since":18446744073709551615})"},
    {"Limit of 2^63", "/tools/find", R"({"Level":"Study","Query":{},"Limit":9223372036854775808})"},
    {"Limit below zero", "/tools/find", R"({"Level":"Study","Query":{},"Limit":-1})"},
    {"Limit beyond a double", "/tools/find", R"({"Level":"Study","Query":{},"Limit":1e400})"},
  };
  // Counting jobs catches a body that is answered with 400 after its work was already queued; the
  // status alone would not show that.
  const size_t jobsBefore = ToJson(client.Get("/jobs")).size();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto answer = client.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(400, answer->status) << answer->body;
    const Json::Value error = ToJson(answer);
    EXPECT_TRUE(error["Message"].isString() && !error["Message"].asString().empty())
      << answer->body;
  }
  EXPECT_EQ(jobsBefore, ToJson(client.Get("/jobs")).size()) << "a refused body started a job";
  EXPECT_EQ(200, client.Get("/studies/" + study)->status);

  // One value with white space around it is still a body, and a slash inside a string is text.
  const Json::Value all =
    ToJson(client.Post("/tools/find", R"({"Level":"Study","Query":{}})", "application/json"));
  // The limit here is 2^63-1, the largest signed value and one below the refused 2^63. The Note
  // holds comment marks and an escaped quote inside a string, so a check for comments that ignores
  // string boundaries would wrongly refuse this body.
  const Json::Value found =
    ToJson(client.Post("/tools/find",
                       " \r\n{\"Level\":\"Study\",\"Query\":{\"StudyDescription\":\"*\"},\"Limit\":"
                       "9223372036854775807,\"Note\":\"a/*b\\\"//\"}\n ",
                       "application/json"));
  // The wildcard and the huge limit must exclude nothing, so the count equals that of the empty
  // query.
  EXPECT_EQ(all.size(), found.size());
  EXPECT_GE(all.size(), 4u);
}

namespace
{
  // A sample file made into another instance of its own study and patient by `change`, then
  // written in `syntax` (compressed by DCMTK's own encoders).
  std::string MakeVariant(const TemporaryDirectory& directory, const std::string& bytes,
                          const std::string& tag, const std::function<void(DcmDataset&)>& change,
                          E_TransferSyntax syntax)
  {
    // DCMTK keeps its codecs in a registry of the whole process, and this helper is called many
    // times, so the registration runs once.
    static std::once_flag encoders;
    std::call_once(encoders, [] { DJEncoderRegistration::registerCodecs(); });
    // The tag goes into the file names, the patient ID and the three UIDs. Different tags give
    // independent studies; the same tag gives the same instance again, which the host would then
    // treat as already stored.
    const std::string source = directory.Path("variant-source-" + tag + ".dcm");
    const std::string target = directory.Path("variant-" + tag + ".dcm");
    std::ofstream(source, std::ios::binary) << bytes;
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(source.c_str()).good());
    DcmDataset& dataset = *file.getDataset();
    // The patient changes along with the UIDs, so a variant shares nothing with the sample it came
    // from and can be deleted without touching it.
    dataset.putAndInsertString(DCM_PatientID, ("LUM-EXPORT-" + tag).c_str());
    dataset.putAndInsertString(DCM_StudyInstanceUID,
                               ("1.2.826.0.1.3680043.10.1234.77." + tag).c_str());
    dataset.putAndInsertString(DCM_SeriesInstanceUID,
                               ("1.2.826.0.1.3680043.10.1234.77." + tag + ".1").c_str());
    dataset.putAndInsertString(DCM_SOPInstanceUID,
                               ("1.2.826.0.1.3680043.10.1234.77." + tag + ".1.1").c_str());
    // Runs after the identifiers are set, so a caller's change has the last word on any attribute.
    change(dataset);
    // For a compressed syntax the dataset needs the encoded pixels before it can be saved that
    // way, and choosing the representation creates them. Explicit little endian is written without
    // this step.
    if (syntax != EXS_LittleEndianExplicit)
    {
      DJ_RPLossless lossless;
      EXPECT_TRUE(dataset.chooseRepresentation(syntax, &lossless).good());
    }
    EXPECT_TRUE(file.saveFile(target.c_str(), syntax).good());
    std::ifstream stream(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }

  // An entry that does not exist gives an empty string, the same as an empty one; callers notice
  // when they parse the content.
  std::string ReadZipEntry(zip_t* zip, const char* name)
  {
    std::string content;
    zip_file_t* entry = zip_fopen(zip, name, 0);
    if (entry == nullptr)
    {
      return content;
    }
    char buffer[4096];
    zip_int64_t read;
    while ((read = zip_fread(entry, buffer, sizeof(buffer))) > 0)
    {
      content.append(buffer, static_cast<size_t>(read));
    }
    zip_fclose(entry);
    return content;
  }
}

TEST_F(HttpArchiveTest, ExportsNamesAsUtf8AndCompressedInstancesOnMedia)
{
  UploadAll();
  httplib::Client client = Client();
  // Latin-1 bytes in a name, and no Specific Character Set to say so.
  const std::string latin1 = MakeVariant(
    *directory_, samples_->files[0], "1",
    [](DcmDataset& dataset) {
      // Without this the name's bytes would be read by the sample's declared character set, and
      // the guess that is under test would not be needed.
      dataset.findAndDeleteElement(DCM_SpecificCharacterSet);
      dataset.putAndInsertString(DCM_PatientName, "M\xFCller^J\xFCrgen");
    },
    EXS_LittleEndianExplicit);
  const std::string jpeg = MakeVariant(
    *directory_, samples_->files[0], "2", [](DcmDataset&) {}, EXS_JPEGProcess14SV1);
  for (const std::string* file : {&latin1, &jpeg})
  {
    auto stored = client.Post("/instances", *file, "application/dicom");
    ASSERT_TRUE(stored);
    ASSERT_EQ(200, stored->status) << stored->body;
  }
  const auto lookup = [&](const char* uid) {
    return ToJson(client.Post("/tools/lookup", uid, "text/plain"))[0]["ID"].asString();
  };
  const std::string latin1Study = lookup("1.2.826.0.1.3680043.10.1234.77.1");
  const std::string jpegStudy = lookup("1.2.826.0.1.3680043.10.1234.77.2");
  const std::string latin1Patient =
    ToJson(client.Get("/studies/" + latin1Study))["ParentPatient"].asString();
  // Checked once for all three, because an empty identifier would turn the addresses below into
  // different requests.
  ASSERT_FALSE(latin1Study.empty() || jpegStudy.empty() || latin1Patient.empty());

  const std::string zipPath = directory_->Path("export.zip");
  // Every download goes to the same path and replaces the one before, so a caller closes its ZIP
  // before asking for the next. A failed request gives a null pointer, which callers assert on; a
  // lambda with a result cannot use ASSERT itself.
  const auto openZip = [&](const std::string& target) -> zip_t* {
    auto answer = client.Get(target);
    EXPECT_TRUE(answer && answer->status == 200) << target << (answer ? answer->body : "");
    if (!answer || answer->status != 200)
    {
      return nullptr;
    }
    std::ofstream(zipPath, std::ios::binary | std::ios::trunc) << answer->body;
    int error = 0;
    return zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  };

  // The ZIP archives: every name UTF-8, the Latin-1 name read as Latin-1.
  for (const std::string& target :
       {"/studies/" + latin1Study + "/archive", "/patients/" + latin1Patient + "/archive",
        "/tools/create-archive?resources=" + latin1Study + "," + StudyId(0)})
  {
    SCOPED_TRACE(target);
    zip_t* zip = openZip(target);
    ASSERT_NE(nullptr, zip);
    bool sawName = false;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); i++)
    {
      // The raw flag returns the name's bytes as they are in the ZIP. Otherwise libzip could
      // convert them first, and the check for UTF-8 would judge its conversion.
      const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      EXPECT_TRUE(IsValidUtf8(name)) << name;
      // The ^ between the parts of the name is a space in the path. The third archive also holds
      // another study, so one entry with the name is enough.
      sawName = sawName || name.find("M\xC3\xBCller J\xC3\xBCrgen") != std::string::npos;
    }
    EXPECT_TRUE(sawName);
    zip_close(zip);
  }

  // The media: a DICOMDIR DCMTK reads, whose texts are UTF-8 and which holds the JPEG instance
  // as it is, beside uncompressed ones.
  for (const std::string& target :
       {"/studies/" + latin1Study + "/media", "/studies/" + jpegStudy + "/media",
        "/tools/create-media?resources=" + latin1Study + "," + jpegStudy + "," + StudyId(0)})
  {
    SCOPED_TRACE(target);
    zip_t* zip = openZip(target);
    ASSERT_NE(nullptr, zip);
    const std::string dicomdirPath = directory_->Path("EXPORTDIR");
    std::ofstream(dicomdirPath, std::ios::binary | std::ios::trunc)
      << ReadZipEntry(zip, "DICOMDIR");
    zip_close(zip);
    DcmDicomDir dicomdir(dicomdirPath.c_str());
    ASSERT_TRUE(dicomdir.error().good());
    DcmDirectoryRecord& root = dicomdir.getRootRecord();
    std::set<std::string> names, syntaxes;
    // Goes down the four levels of a DICOMDIR: patient, study, series, image. Names and transfer
    // syntaxes are gathered in sets, because their order and number do not matter here.
    for (unsigned long p = 0; p < root.cardSub(); p++)
    {
      DcmDirectoryRecord* patient = root.getSub(p);
      OFString name, charset;
      patient->findAndGetOFString(DCM_PatientName, name);
      names.insert(name.c_str());
      // A patient record may do without the attribute, but where it is present it has to say
      // UTF-8.
      if (patient->findAndGetOFString(DCM_SpecificCharacterSet, charset).good())
      {
        EXPECT_EQ("ISO_IR 192", std::string(charset));
      }
      for (unsigned long s = 0; s < patient->cardSub(); s++)
      {
        for (unsigned long e = 0; e < patient->getSub(s)->cardSub(); e++)
        {
          for (unsigned long i = 0; i < patient->getSub(s)->getSub(e)->cardSub(); i++)
          {
            OFString syntax;
            patient->getSub(s)->getSub(e)->getSub(i)->findAndGetOFString(
              DCM_ReferencedTransferSyntaxUIDInFile, syntax);
            syntaxes.insert(syntax.c_str());
          }
        }
      }
    }
    // The targets contain the identifiers of their studies, so the address itself tells which of
    // the two special files the media must hold.
    if (target.find(latin1Study) != std::string::npos)
    {
      EXPECT_EQ(1u, names.count("M\xC3\xBCller^J\xC3\xBCrgen"));
    }
    if (target.find(jpegStudy) != std::string::npos)
    {
      // The record has to name the JPEG syntax, which shows that the instance was not decompressed
      // for the media.
      EXPECT_EQ(1u, syntaxes.count(UID_JPEGProcess14SV1TransferSyntax));
    }
  }

  // A stored file gone from the disk: the answers say so without showing where the storage is.
  const std::string instance =
    ToJson(client.Get("/studies/" + latin1Study + "/instances"))[0]["ID"].asString();
  // The path is built by hand from the layout of the storage: an identifier that starts with abcd
  // lies in ab/cd. The index is not told, so the host still believes the file is there.
  const std::string storage = directory_->Path("storage");
  std::filesystem::remove(storage + "/" + instance.substr(0, 2) + "/" + instance.substr(2, 2) +
                          "/" + instance + ".dcm");
  for (const std::string& target :
       {"/instances/" + instance + "/file", "/studies/" + latin1Study + "/archive",
        "/studies/" + latin1Study + "/media"})
  {
    auto answer = client.Get(target);
    ASSERT_TRUE(answer);
    EXPECT_NE(200, answer->status) << target;
    // An error text from the file system tends to include the path it failed on; neither the
    // storage directory nor the names below may reach the client.
    EXPECT_EQ(std::string::npos, answer->body.find(storage)) << target << ": " << answer->body;
    EXPECT_EQ(std::string::npos, answer->body.find("lumora-")) << target << ": " << answer->body;
    EXPECT_EQ(std::string::npos, answer->body.find("Morvane-")) << target << ": " << answer->body;
  }
  // Removes the variants from the shared host, above all the study whose file is gone: a later
  // test that downloads every study would fail on it.
  client.Delete("/studies/" + latin1Study);
  client.Delete("/studies/" + jpegStudy);
}

TEST_F(HttpArchiveTest, UploadsDicomWithoutPreambleWhateverTheContentTypeAndEmptyBodies)
{
  Upload(0);
  httplib::Client client = Client();
  // The same instances without the 128-byte preamble and "DICM" marker: the meta group alone,
  // and a bare dataset in the implicit little-endian syntax (written by DCMTK).
  const std::string metaWithoutPreamble = samples_->files[4].substr(132);
  std::string bareDataset;
  {
    DcmFileFormat file;
    const std::string path = directory_->Path("bare.dcm");
    std::ofstream(path, std::ios::binary) << samples_->files[5];
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    // EWM_dataset writes the dataset alone, without preamble and meta information. The file is
    // overwritten in place, which works because it was loaded before.
    ASSERT_TRUE(file
                  .saveFile(path.c_str(), EXS_LittleEndianImplicit, EET_ExplicitLength,
                            EGL_recalcGL, EPD_noChange, 0, 0, EWM_dataset)
                  .good());
    std::ifstream stream(path, std::ios::binary);
    bareDataset.assign((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Makes sure that the input is what it claims to be; with a marker at offset 128 this case
    // would test an ordinary file.
    ASSERT_NE("DICM", bareDataset.substr(128, 4));
  }
  const struct
  {
    std::string body;
    const char* contentType;
    const char* proves;
  } accepted[] = {
    {metaWithoutPreamble, "application/dicom", "a meta group without preamble"},
    {bareDataset, "application/octet-stream", "a bare dataset"},
    // Browsers and scripts send uploads with form types: the body is the file all the same.
    {samples_->files[6], "application/x-www-form-urlencoded", "a form content type"},
    {samples_->files[7], "multipart/form-data; boundary=xyz", "a multipart content type"},
  };
  for (const auto& test : accepted)
  {
    auto result = client.Post("/instances", test.body, test.contentType);
    ASSERT_TRUE(result) << test.proves;
    EXPECT_EQ(200, result->status) << test.proves << ": " << result->body;
    // "Success" and not "AlreadyStored" is expected, so samples 4 to 7 must not be in the storage
    // yet. That is why the test uploads just the first sample instead of all.
    EXPECT_EQ("Success", ToJson(result)["Status"].asString()) << test.proves;
  }

  // A dataset that DCMTK reads but that has no identifying UIDs is still refused.
  DcmDataset anonymous;
  anonymous.putAndInsertString(DCM_PatientName, "Nobody");
  char buffer[256];
  DcmOutputBufferStream out(buffer, sizeof(buffer));
  // DCMTK keeps the progress of a transfer in the dataset, so transferInit has to come before
  // write and transferEnd after it.
  anonymous.transferInit();
  ASSERT_TRUE(anonymous.write(out, EXS_LittleEndianImplicit, EET_ExplicitLength, nullptr).good());
  anonymous.transferEnd();
  void* data = nullptr;
  offile_off_t length = 0;
  // The pointer refers to the stream's buffer above, so the bytes are copied into a string while
  // both are alive.
  out.flushBuffer(data, length);
  auto refused =
    client.Post("/instances", std::string(static_cast<char*>(data), static_cast<size_t>(length)),
                "application/octet-stream");
  ASSERT_TRUE(refused);
  EXPECT_EQ(400, refused->status);

  // A PUT without body or Content-Length is an empty body (HTTP/1.1), answered at once.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port_));
  inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)));
  const std::string request = "PUT /studies/" + StudyId(0) +
                              "/labels/unsized HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Connection: close\r\n\r\n";
  ASSERT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
  // If the host waited for a body, the read would give up after three seconds with -1 and fail the
  // assertion below instead of blocking the test.
  timeval timeout = {3, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  char answer[64] = "";
  // One byte is left free so that the buffer stays terminated. The status line needs 12
  // characters, "HTTP/1.1 200", and the assertion asks for more than that.
  const ssize_t received = read(fd, answer, sizeof(answer) - 1);
  close(fd);
  ASSERT_LT(12, received);
  EXPECT_EQ("HTTP/1.1 200", std::string(answer, 12));
  // The label shows that the request was carried out and not merely answered.
  const Json::Value labels = ToJson(client.Get("/studies/" + StudyId(0) + "/labels"));
  EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), Json::Value("unsized")));
}

namespace
{
  std::string ZipOf(const TemporaryDirectory& directory,
                    const std::vector<std::pair<std::string, std::string>>& entries)
  {
    // The path is the same in each call, yet calls can be nested: the inner ZIP is an argument, so
    // it is complete and read into a string before the outer call opens the file. Entry names are
    // passed on as given, even with .. in them.
    const std::string path = directory.Path("hostile.zip");
    {
      ZipArchiveWriter zip(path);
      for (const auto& entry : entries)
      {
        zip.AddBuffer(entry.first, entry.second);
      }
      zip.Close();
    }
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }

  // Counts the files on the disk itself, below any depth of folders, as a value independent of the
  // host's index.
  size_t CountStoredFiles(const std::string& storage)
  {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage))
    {
      count += entry.is_regular_file() && entry.path().extension() == ".dcm";
    }
    return count;
  }
}

TEST_F(HttpArchiveTest, HostileZipUploadsStoreWhatTheyReportAndNothingElse)
{
  UploadAll();
  httplib::Client client = Client();
  // The letter h keeps these tags apart from those of the other tests, so every variant here is
  // new to the host.
  const auto dicom = [&](const std::string& tag) {
    return MakeVariant(
      *directory_, samples_->files[1], "h" + tag, [](DcmDataset&) {}, EXS_LittleEndianExplicit);
  };

  // An entry of 300 MiB of zeros, some 300 kB once compressed: above what the defaults let an
  // upload of that size expand to.
  const std::string bomb = ZipOf(*directory_, {{"bomb.dcm", std::string(300u << 20, '\0')}});
  const std::string nested =
    ZipOf(*directory_, {{"inner.zip", ZipOf(*directory_, {{"a.dcm", dicom("nested")}})}});

  std::string corrupt =
    ZipOf(*directory_, {{"1.dcm", dicom("c1")}, {"2.dcm", dicom("c2")}, {"3.dcm", dicom("c3")}});
  // The first place where the name occurs is the entry's local header, with its data right behind
  // it. Starting 200 bytes further on leaves the header alone and hits the data.
  const size_t second = corrupt.find("2.dcm");
  for (size_t i = second + 200; i < second + 260; i++)
  {
    // Inverting a byte is certain to change it, whereas writing a fixed value might hit one that
    // is already there.
    corrupt[i] = static_cast<char>(~corrupt[i]);
  }

  std::vector<std::pair<std::string, std::string>> tiny;
  // Many entries instead of large ones: the cost lies in the handling of each, which the limit on
  // expansion does not cover.
  for (int i = 0; i < 20000; i++)
  {
    tiny.push_back({"t/" + std::to_string(i), "x"});
  }

  struct Case
  {
    const char* what;
    std::string zip;
    std::vector<std::string> stored;   // entries stored, in order
    std::vector<std::string> refused;  // entries refused, in order
    const char* reason;                // in the message of each refusal
  };
  const Case cases[] = {
    {"a bomb", bomb, {}, {"bomb.dcm"}, "expands beyond"},
    {"an archive in the archive", nested, {}, {"inner.zip"}, "Not a DICOM file"},
    {"names that leave the folder",
     ZipOf(*directory_, {{"../../escape.dcm", dicom("t1")},
                         {"/etc/absolute.dcm", dicom("t2")},
                         {"..\\..\\back.dcm", dicom("t3")}}),
     {"../../escape.dcm", "/etc/absolute.dcm", "..\\..\\back.dcm"},
     {},
     ""},
    {"one damaged entry among good ones", corrupt, {"1.dcm", "3.dcm"}, {"2.dcm"}, "damaged"},
  };

  const std::string storage = directory_->Path("storage");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The peak never falls, so its growth over the request is the largest extra amount needed,
    // even if the memory has been released since. The limit is 150 MiB, half of what the bomb
    // expands to.
    const long peakBefore = process_->PeakResidentKilobytes();
    auto answer = client.Post("/instances", c.zip, "application/zip");
    ASSERT_TRUE(answer);
    ASSERT_EQ(200, answer->status) << answer->body;
    // Entries go through files, never whole through memory: the bomb alone would double that.
    EXPECT_LT(process_->PeakResidentKilobytes() - peakBefore, 150 * 1024) << "kB";
    const Json::Value records = ToJson(answer);
    std::vector<std::string> stored, refused;
    // Sorts the records into the two lists in the order of the answer. Comparing whole lists
    // catches a missing, additional or swapped record as well as a wrong status.
    for (const Json::Value& record : records)
    {
      if (record["Status"].asString() == "Refused")
      {
        refused.push_back(record["Entry"].asString());
        EXPECT_NE(std::string::npos, record["Message"].asString().find(c.reason))
          << record.toStyledString();
      }
      else
      {
        stored.push_back(record["Entry"].asString());
        // A reported success has to be an instance that the host can really deliver.
        EXPECT_EQ(200, client.Get("/instances/" + record["ID"].asString())->status);
      }
    }
    EXPECT_EQ(c.stored, stored);
    EXPECT_EQ(c.refused, refused);
  }
  // The three names were stored under identifiers of the archive. A name used as a path would have
  // left a file at one of these places.
  EXPECT_FALSE(std::filesystem::exists(directory_->Path("escape.dcm")));
  EXPECT_FALSE(std::filesystem::exists(storage + "/../../escape.dcm"));
  EXPECT_FALSE(std::filesystem::exists("/etc/absolute.dcm"));

  // Twenty thousand tiny entries: each tried and refused, the host unharmed. Under
  // ThreadSanitizer on a busy machine the answer takes minutes rather than seconds.
  httplib::Client patient = Client();
  // A separate client, so the long timeout does not apply to the other requests of this test.
  patient.set_read_timeout(600, 0);
  auto many = patient.Post("/instances", ZipOf(*directory_, tiny), "application/zip");
  ASSERT_TRUE(many);
  ASSERT_EQ(200, many->status);
  const Json::Value manyRecords = ToJson(many);
  ASSERT_EQ(20000u, manyRecords.size());
  // The last entry is looked at because it shows that the host went through the list to the end
  // and kept its order.
  EXPECT_EQ("t/19999", manyRecords[19999]["Entry"].asString());
  EXPECT_EQ("Refused", manyRecords[19999]["Status"].asString());

  // Afterwards the index and the disk agree, and every study reads whole.
  const Json::Value statistics = ToJson(client.Get("/statistics"));
  // More files than instances would mean remains of refused entries; fewer would mean records
  // without a file.
  EXPECT_EQ(CountStoredFiles(storage), statistics["CountInstances"].asUInt64());
  for (const Json::Value& study : ToJson(client.Get("/studies")))
  {
    auto archive = client.Get("/studies/" + study.asString() + "/archive");
    ASSERT_TRUE(archive);
    EXPECT_EQ(200, archive->status) << study.asString();
  }
}

TEST_F(HttpArchiveTest, MultipartUploadsStoreEachPartInOrder)
{
  httplib::Client client = Client();
  const std::string zip =
    ZipOf(*directory_, {{"1.dcm", samples_->files[1]}, {"2.dcm", samples_->files[2]}});

  // A form as the HTTP library's own client writes it: two files, a ZIP and a text field.
  const httplib::MultipartFormDataItems form = {
    {"files", samples_->files[0], "first.dcm", "application/dicom"},
    {"files", zip, "two.zip", "application/zip"},
    {"comment", "not DICOM", "", ""},
    {"files", samples_->files[3], "", "application/octet-stream"},
  };
  auto uploaded = client.Post("/instances", form);
  ASSERT_TRUE(uploaded);
  ASSERT_EQ(200, uploaded->status) << uploaded->body;
  const Json::Value records = ToJson(uploaded);
  // Two files sent singly, two from the ZIP and the text field. The ZIP itself gets no record, and
  // its entries carry its name in front. Asserting the number first also keeps the loop below
  // within the table.
  ASSERT_EQ(5u, records.size()) << records.toStyledString();
  const struct
  {
    const char* entry;
    const char* status;
  } expected[] = {{"first.dcm", "Success"},
                  {"two.zip/1.dcm", "Success"},
                  {"two.zip/2.dcm", "Success"},
                  {"comment", "Refused"},
                  {"files", "Success"}};
  for (Json::ArrayIndex i = 0; i < records.size(); i++)
  {
    EXPECT_EQ(expected[i].entry, records[i]["Entry"].asString()) << i;
    // The last part has no file name and is reported under the name of its form field, as the text
    // field is. The exact statuses and the total of 4 hold for a storage that was empty when the
    // test began.
    EXPECT_EQ(expected[i].status, records[i]["Status"].asString()) << i;
  }
  EXPECT_EQ(4u, ToJson(client.Get("/instances")).size());

  const std::string boundary = "lumora-test-boundary";
  // The boundary is quoted here, so the header has to be parsed and not just cut at the equals
  // sign.
  const std::string contentType = "multipart/form-data; boundary=\"" + boundary + "\"";
  // This part has no length, so its end is found by the next boundary. The one after it gives a
  // Content-Length but neither a field name nor a file name.
  const std::string part4 = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"f\"; "
                            "filename=\"fourth.dcm\"\r\n\r\n" +
                            samples_->files[4] + "\r\n";
  const std::string part5 =
    "--" + boundary + "\r\nContent-Type: application/dicom\r\nContent-Length: " +
    std::to_string(samples_->files[5].size()) + "\r\n\r\n" + samples_->files[5] + "\r\n";

  // Cut short: the complete part is stored and the answer says that the end is missing.
  auto truncated = client.Post("/instances", part4 + part5.substr(0, 200), contentType);
  ASSERT_TRUE(truncated);
  ASSERT_EQ(200, truncated->status) << truncated->body;
  const Json::Value cut = ToJson(truncated);
  // The second record stands for the part that was cut off after 200 characters; it is refused
  // although its beginning looks like a good file.
  ASSERT_EQ(2u, cut.size()) << cut.toStyledString();
  EXPECT_EQ("fourth.dcm", cut[0]["Entry"].asString());
  EXPECT_EQ("Success", cut[0]["Status"].asString());
  EXPECT_EQ("Refused", cut[1]["Status"].asString());
  EXPECT_NE(std::string::npos, cut[1]["Message"].asString().find("closing boundary"));

  // Bytes beyond a part's length: refused as a bad request saying why, the part before stored.
  auto garbage = client.Post("/instances", part5 + "garbage\r\n" + part4, contentType);
  ASSERT_TRUE(garbage);
  // The status is 400 although the part ahead of the stray bytes has been stored: what was
  // complete is not undone.
  EXPECT_EQ(400, garbage->status);
  EXPECT_NE(std::string::npos, ToJson(garbage)["Message"].asString().find(
                                 "Garbage between two items in a multipart stream"))
    << garbage->body;
  // Four from the form, the fourth sample from the shortened body and the fifth from this one. The
  // part after the garbage is not read, and it would have been a duplicate anyway.
  EXPECT_EQ(6u, ToJson(client.Get("/instances")).size());
}

namespace
{
  // A file DCMTK reads but cannot write again: its pixel data is encapsulated (undefined length,
  // an offset table and one fragment) while the transfer syntax is uncompressed.
  std::string MakeUnwritable(const TemporaryDirectory& directory, const std::string& sample,
                             const std::string& tag)
  {
    std::string bytes = MakeVariant(
      directory, sample, tag, [](DcmDataset&) {}, EXS_LittleEndianExplicit);
    // The tag 7FE0,0010 in little-endian order, searched from the end so that the pixel data
    // itself is found. The length is given because the last byte is zero.
    const size_t pixels = bytes.rfind(std::string("\xe0\x7f\x10\x00", 4));
    EXPECT_NE(std::string::npos, pixels);
    // Drops the pixel data and whatever follows it; the lines below append a new element in its
    // place.
    bytes.resize(pixels);
    const std::string undefined("\xff\xff\xff\xff", 4);
    const std::string noLength(4, '\0');
    // Tag, type OB and two reserved bytes make eight, followed by a 4-byte length of FFFFFFFF,
    // which announces items up to a delimiter.
    bytes += std::string("\xe0\x7f\x10\x00OB\0\0", 8) + undefined;
    bytes += std::string("\xfe\xff\x00\xe0", 4) + noLength;                        // offset table
    // The fragment's length is 0x10, low byte first, and exactly 16 bytes follow. A change to one
    // needs the same change to the other.
    bytes += std::string("\xfe\xff\x00\xe0\x10\0\0\0", 8) + std::string(16, 'p');  // fragment
    bytes += std::string("\xfe\xff\xdd\xe0", 4) + noLength;                        // end
    return bytes;
  }
}

TEST_F(HttpArchiveTest, FilesThatCannotBeWrittenBackAreRefusedAtUpload)
{
  UploadAll();
  httplib::Client client = Client();
  const std::string unwritable = MakeUnwritable(*directory_, samples_->files[1], "u1");
  const std::string good = MakeVariant(
    *directory_, samples_->files[1], "u2", [](DcmDataset&) {}, EXS_LittleEndianExplicit);
  // Taken after the variants were made and before any of them is sent, so it serves both the
  // refusals and the single addition below.
  const Json::Value before = ToJson(client.Get("/statistics"));

  const struct
  {
    const char* what;
    std::string body;
  } single[] = {
    {"a DICOM file", unwritable},
    {"the same without its preamble", unwritable.substr(132)},
  };
  // Both forms are tried because a file with a preamble and one without may be read in different
  // ways, and both have to end in the same refusal.
  for (const auto& c : single)
  {
    SCOPED_TRACE(c.what);
    auto answer = client.Post("/instances", c.body, "application/dicom");
    ASSERT_TRUE(answer);
    EXPECT_EQ(400, answer->status) << answer->body;
    EXPECT_NE(std::string::npos, ToJson(answer)["Message"].asString().find("not written back"))
      << answer->body;
  }
  EXPECT_EQ(before, ToJson(client.Get("/statistics")));

  // In a ZIP: that entry refused with the reason in the upload report, the good one stored.
  auto zipped =
    client.Post("/instances", ZipOf(*directory_, {{"bad.dcm", unwritable}, {"good.dcm", good}}),
                "application/zip");
  ASSERT_TRUE(zipped);
  ASSERT_EQ(200, zipped->status) << zipped->body;
  const Json::Value records = ToJson(zipped);
  ASSERT_EQ(2u, records.size()) << zipped->body;
  EXPECT_EQ("Refused", records[0]["Status"].asString());
  EXPECT_NE(std::string::npos, records[0]["Message"].asString().find("not written back"))
    << zipped->body;
  EXPECT_EQ("Success", records[1]["Status"].asString());
  // Exactly one more than before: the good entry counts, the refused one next to it does not.
  EXPECT_EQ(before["CountInstances"].asInt() + 1,
            ToJson(client.Get("/statistics"))["CountInstances"].asInt());
  EXPECT_EQ(
    0u, ToJson(client.Post("/tools/lookup", "1.2.826.0.1.3680043.10.1234.77.u1.1.1", "text/plain"))
          .size());
  // The good variant is removed again, so the shared host keeps just its samples.
  client.Delete("/studies/" + records[1]["ParentStudy"].asString());
}

TEST_F(HttpArchiveTest, MediaTranscodesCompressedInstancesWhenTheAdministratorChooses)
{
  TemporaryDirectory other;
  // The setting belongs to the configuration, so this test needs a host of its own. The directory
  // is declared before it and is therefore removed after the host has ended.
  const std::unique_ptr<DevHostProcess> host =
    StartHost(other, "\"DevHost\": { \"MediaTranscoding\": true }");
  ASSERT_TRUE(host->IsListening()) << host->Log();
  httplib::Client client("127.0.0.1", host->GetPort());
  client.set_read_timeout(60, 0);

  const std::string original = samples_->files[0];
  const std::string jpeg = MakeVariant(
    *directory_, original, "t1", [](DcmDataset&) {}, EXS_JPEGProcess14SV1);
  auto stored = client.Post("/instances", jpeg, "application/dicom");
  ASSERT_TRUE(stored);
  ASSERT_EQ(200, stored->status) << stored->body;
  auto media = client.Get("/studies/" + ToJson(stored)["ParentStudy"].asString() + "/media");
  ASSERT_TRUE(media);
  ASSERT_EQ(200, media->status) << media->body;

  const std::string zipPath = other.Path("media.zip");
  std::ofstream(zipPath, std::ios::binary) << media->body;
  int error = 0;
  zip_t* zip = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(nullptr, zip);
  // The two entries are written next to each other, without the IMAGES folder; the file is opened
  // by its own path below, not through the record.
  std::ofstream(other.Path("DICOMDIR"), std::ios::binary) << ReadZipEntry(zip, "DICOMDIR");
  std::ofstream(other.Path("I0000001"), std::ios::binary) << ReadZipEntry(zip, "IMAGES/I0000001");
  zip_close(zip);

  // The record and the file say explicit little endian, and the pixels are the original's.
  DcmDicomDir dicomdir(other.Path("DICOMDIR").c_str());
  ASSERT_TRUE(dicomdir.error().good());
  // Starts at the patient and takes the first child three times: study, series, image. The loop
  // stops at a missing level, and the assertion after it reports that.
  DcmDirectoryRecord* record = dicomdir.getRootRecord().getSub(0);
  for (int level = 0; level < 3 && record != nullptr; level++)
  {
    record = record->getSub(0);
  }
  ASSERT_NE(nullptr, record);
  OFString syntax;
  record->findAndGetOFString(DCM_ReferencedTransferSyntaxUIDInFile, syntax);
  EXPECT_EQ(UID_LittleEndianExplicitTransferSyntax, syntax);

  DcmFileFormat exported, source;
  ASSERT_TRUE(exported.loadFile(other.Path("I0000001").c_str()).good());
  std::ofstream(other.Path("original.dcm"), std::ios::binary) << original;
  ASSERT_TRUE(source.loadFile(other.Path("original.dcm").c_str()).good());
  // The syntax in which the file was read, so it shows how the exported file is really encoded,
  // independent of what the record says.
  EXPECT_EQ(EXS_LittleEndianExplicit, exported.getDataset()->getOriginalXfer());
  // DCMTK hands out pointers into its datasets, so both files have to stay alive until the
  // comparison is done.
  const Uint8* pixels = nullptr;
  const Uint8* expected = nullptr;
  unsigned long count = 0, expectedCount = 0;
  ASSERT_TRUE(exported.getDataset()->findAndGetUint8Array(DCM_PixelData, pixels, &count).good());
  ASSERT_TRUE(
    source.getDataset()->findAndGetUint8Array(DCM_PixelData, expected, &expectedCount).good());
  // Asserted first because memcmp reads count bytes from both sides. The compression is lossless,
  // so after the way through JPEG and back each byte must match.
  ASSERT_EQ(expectedCount, count);
  EXPECT_EQ(0, memcmp(expected, pixels, count));
}
