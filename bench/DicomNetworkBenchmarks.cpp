// The dev host as a DICOM node beside DCMTK's own tools, in one run:
//  1. C-STORE of 1,000 small instances from the dev host (its store job) to DCMTK's archive,
//     beside storescu sending the same files to the same dcmqrscp;
//  2. a study-level C-FIND on an archive of 10,000 studies answered by the dev host's listener,
//     beside the same query answered by tools/find.
//   DicomNetworkBenchmarks [--archive=FOLDER] [--rounds=N]
// dcmqrscp and storescu come from Debian's dcmtk package. FOLDER holds the 10,000 studies
// (generated on first use, shared with ArchiveBenchmarks: lumora-bench-archive-10000 in the
// system's temporary folder by default).
#include "Archive/Archive.h"
#include "ArchiveRoutes/ArchiveRoutes.h"
#include "DicomServices/ArchiveCommandHandlers.h"
#include "DicomServices/ArchiveStoreFiles.h"
#include "DicomServices/ModalityJobs.h"
#include "Jobs/JobEngine.h"
#include "Network/DicomListener.h"
#include "Network/DicomScu.h"
#include "SampleData/SyntheticStudies.h"

#include "Logging.h"

#include "Support/FreePort.h"
#include "Support/Spawn.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>

using namespace Morvane;
using namespace Morvane::DevHost;
namespace fs = std::filesystem;

namespace
{
  std::string bigArchive_ = (fs::temp_directory_path() / "lumora-bench-archive-10000").string();
  // An odd number gives a true middle value; see Median.
  unsigned int rounds_ = 5;

  typedef std::chrono::steady_clock Clock;

  double Seconds(Clock::duration duration)
  {
    return std::chrono::duration<double>(duration).count();
  }

  // Takes a copy, so sorting leaves the caller's order alone. The list must not be empty, which
  // main ensures by running at least one round. An even count gives the upper of the two middle
  // values: for 1, 2, 3, 4 the index is 2 and the result 3.
  double Median(std::vector<double> values)
  {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

  using TestSupport::Spawn;

  // Blocks until the child ends. A child killed by a signal gives -1, so callers that compare with
  // 0 take it for a failure.
  int Wait(pid_t pid)
  {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // DCMTK's archive in its default forking mode, ended by its process id.
  class Dcmqrscp
  {
  public:
    // Returns once the server has answered an echo, so a caller may start its clock right after
    // construction without measuring the server's start.
    explicit Dcmqrscp(const std::string& folder) : port_(TestSupport::FindFreePort())
    {
      // This also creates the folder itself, which the configuration and the log need.
      fs::create_directories(folder + "/qr");
      // The temporary stream is closed at the end of the statement, so the configuration is
      // complete on disk before dcmqrscp starts and reads it.
      std::ofstream(folder + "/dcmqrscp.cfg")
        << "NetworkTCPPort = " << port_ << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
        << "HostTable BEGIN\nHostTable END\nVendorTable BEGIN\nVendorTable END\nAETable BEGIN\n"
        << "QRSCP " << folder << "/qr RW (100000, 100000mb) ANY\nAETable END\n";
      pid_ = Spawn({"dcmqrscp", "-c", folder + "/dcmqrscp.cfg"}, folder + "/dcmqrscp.log");
      // Up to 100 tries with a pause of 50 ms after each, so at least 5 s before giving up.
      // echoscu exits with 0 once the server has accepted the association and answered.
      for (int i = 0; i < 100; i++)
      {
        if (Wait(Spawn({"echoscu", "-aec", "QRSCP", "127.0.0.1", std::to_string(port_)},
                       "/dev/null")) == 0)
        {
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      throw std::runtime_error("dcmqrscp does not answer (is Debian's dcmtk installed?)");
    }
    // Waiting after the signal reaps the child, and the server is gone before the next one starts.
    ~Dcmqrscp()
    {
      kill(pid_, SIGTERM);
      Wait(pid_);
    }
    uint16_t GetPort() const { return port_; }

  private:
    uint16_t port_;
    pid_t pid_;
  };

  // The ratio is the dev host's time over the anchor's: 3 s against 2 s prints 1.5. The target is
  // just printed, and exceeding it does not change the exit status.
  void PrintComparison(const char* what, double ours, const char* anchorName, double anchor,
                       double target)
  {
    std::cout << what << "\n  dev host:   " << ours << " s\n  " << anchorName << ": " << anchor
              << " s\n  ratio:      " << ours / anchor << " (target: at most " << target << ")\n"
              << std::endl;
  }

  // Needs a folder of its own: the archive opened in it must start empty, since whatever it holds
  // is sent as well.
  void BenchmarkStore(const std::string& folder)
  {
    // 1,000 small instances, written as files (for storescu) and stored in a fresh archive.
    const std::string files = folder + "/files";
    fs::create_directories(files);
    Archive archive(folder + "/archive");
    std::vector<std::string> paths;
    SampleDataOptions options;
    // With one series per study, 500 studies of 2 slices make exactly 1,000 instances. If the
    // generator makes more, the callback drops those past the first 1,000.
    options.studies = 500;
    options.slicesPerSeries = 2;
    options.imageSize = 16;
    GenerateSampleData(
      options,
      [&](const ParsedDicomFile& file) {
        if (paths.size() < 1000)
        {
          // The name uses the count before the push, so the files run from 0.dcm to 999.dcm.
          paths.push_back(files + "/" + std::to_string(paths.size()) + ".dcm");
          // The file and the archive get the same instance, so both senders have the same data to
          // send.
          file.SaveToFile(paths.back());
          archive.Store(file, false);
        }
      },
      [](const SampleStudyLabels&) {});
    if (paths.size() < 1000)
    {
      throw std::runtime_error("the generator wrote fewer than 1,000 instances");
    }

    StoreToModality store;
    store.modalityName = "qr";
    store.callingAet = "LUMORA";
    store.timeoutSeconds = 30;
    Json::Value studies;
    // No criteria are set, so that the search returns the whole archive. Its answers are read as
    // plain id strings, not as expanded records.
    FindRequest all;
    archive.Find(studies, all);
    std::vector<std::string> ids;
    for (const Json::Value& id : studies)
    {
      ids.push_back(id.asString());
    }
    // Done once before the rounds, so looking up the files to send is not part of the dev host's
    // time.
    CollectStoreFiles(store.files, store.instanceIds, archive, ids);

    store.modality.aet = "QRSCP";
    store.modality.host = "127.0.0.1";

    // The store work reports its progress to a JobContext. Here it runs directly, without a
    // JobEngine, so the reports are dropped.
    struct NoProgress : public JobContext
    {
      void SetProgress(unsigned int) override {}
    } progress;
    std::vector<double> ours, theirs;
    // Each sender stores into an empty dcmqrscp (same program, same configuration): it slows
    // down a lot when it replaces instances it already holds.
    for (unsigned int round = 0; round < rounds_; round++)
    {
      Clock::time_point start;
      {
        // The inner block ends this dcmqrscp before the one for the dev host starts, so the two
        // servers do not compete for the machine.
        const std::string storage = folder + "/dcmqrscp-" + std::to_string(round) + "-storescu";
        Dcmqrscp qr(storage);
        std::vector<std::string> storescu = {"storescu",
                                             "-aet",
                                             "STORESCU",
                                             "-aec",
                                             "QRSCP",
                                             "127.0.0.1",
                                             std::to_string(qr.GetPort())};
        // All the paths go on one command line, so a single storescu process sends them.
        storescu.insert(storescu.end(), paths.begin(), paths.end());
        // The time runs from before the fork to the exit of storescu, so it includes starting that
        // process.
        start = Clock::now();
        if (Wait(Spawn(storescu, folder + "/storescu.log")) != 0)
        {
          throw std::runtime_error("storescu failed: see " + folder + "/storescu.log");
        }
        theirs.push_back(Seconds(Clock::now() - start));
      }

      const std::string storage = folder + "/dcmqrscp-" + std::to_string(round) + "-devhost";
      Dcmqrscp qr(storage);
      // Each server has a new port, so it must be set before the work is made from store below.
      // The other settings hold for all rounds.
      store.modality.port = qr.GetPort();
      start = Clock::now();
      Json::Value content;
      // Making the work and running it are both timed. The call runs in this thread, so the clock
      // is read after it returns.
      MakeStoreToModalityWork(store)(content, progress);
      ours.push_back(Seconds(Clock::now() - start));
      // A partial transfer would give a time that cannot be compared, so it ends the benchmark
      // before any figure is printed.
      if (content["InstancesCompleted"].asUInt() != store.files.size())
      {
        throw std::runtime_error("the dev host stored " + content["InstancesCompleted"].asString() +
                                 " instances");
      }
    }
    PrintComparison("C-STORE of 1,000 instances to dcmqrscp (median of the rounds)", Median(ours),
                    "storescu  ", Median(theirs), 1.5);
  }

  // Runs both searches in this process on the same open archive: one through the router, the other
  // through a DICOM listener on the loopback interface.
  void BenchmarkFind()
  {
    Archive archive(bigArchive_);
    Json::Value statistics;
    archive.GetStatistics(statistics);
    if (statistics["CountStudies"].asUInt() < 10000)
    {
      std::cerr << "Generating 10,000 studies in " << bigArchive_ << " (once)..." << std::endl;
      SampleDataOptions options;
      options.studies = 10000;
      options.slicesPerSeries = 1;
      options.imageSize = 8;
      GenerateSampleData(
        options, [&](const ParsedDicomFile& file) { archive.Store(file, false); },
        [](const SampleStudyLabels&) {});
    }

    JobEngine jobs;
    RestRouter router;
    RegisterArchiveRoutes(router, archive, jobs, UploadLimits());

    DicomListenerSettings settings;
    settings.aet = "LUMORA";
    std::vector<std::unique_ptr<DicomCommandHandler>> handlers;
    // The handler belongs to the vector and then, through the move, to the listener. The listener
    // is declared after the archive and so destroyed before it.
    handlers.emplace_back(new FindCommandHandler(archive, "LUMORA"));
    DicomListener listener(settings, std::move(handlers));
    RemoteModality self;
    self.aet = "LUMORA";
    self.host = "127.0.0.1";
    // The settings above name no port, so the one in use is asked of the listener.
    self.port = listener.GetPort();

    // The study list's remote query: a date range, the columns, and the computed counts.
    const char* range = "20230101-20230630";
    DcmDataset query;
    query.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    query.putAndInsertString(DCM_StudyDate, range);
    for (const DcmTagKey& key :
         {DCM_PatientName, DCM_PatientID, DCM_PatientBirthDate, DCM_AccessionNumber,
          DCM_StudyDescription, DCM_StudyInstanceUID, DCM_ModalitiesInStudy,
          DCM_NumberOfStudyRelatedSeries, DCM_NumberOfStudyRelatedInstances})
    {
      // In a C-FIND query an empty key matches any value and asks for the attribute to be
      // returned, so only the date range narrows the search.
      query.insertEmptyElement(key);
    }
    RestRequest find;
    find.method = RestMethod_Post;
    find.path = "/tools/find";
    // Uses the same range text as the DICOM query, so both searches select by the same dates.
    find.body =
      std::string("{\"Level\":\"Study\",\"Expand\":true,\"Query\":{\"StudyDate\":\"") + range +
      "\"},"
      "\"RequestedTags\":[\"PatientName\",\"PatientID\",\"PatientBirthDate\",\"AccessionNumber\","
      "\"StudyDescription\",\"StudyInstanceUID\",\"StudyDate\",\"ModalitiesInStudy\","
      "\"NumberOfStudyRelatedSeries\",\"NumberOfStudyRelatedInstances\"]}";

    // Here "ours" is the C-FIND and "theirs" is tools/find, although the dev host's code answers
    // both.
    std::vector<double> ours, theirs;
    size_t answers = 0, records = 0;
    for (unsigned int round = 0; round < rounds_; round++)
    {
      Clock::time_point start = Clock::now();
      RestAnswer answer;
      RestRequest copy = find;
      router.Dispatch(answer, copy);
      theirs.push_back(Seconds(Clock::now() - start));
      Json::Value parsed;
      // This is the size of the body in bytes, not a number of records, and is printed as such.
      records = answer.GetBody().size();

      // This time covers the whole exchange over TCP as well as the search, while the router's
      // time above is a direct call without a connection.
      start = Clock::now();
      std::vector<std::unique_ptr<DcmDataset>> found;
      FindOnModality(found, "BENCH", self, 60, UID_FINDStudyRootQueryRetrieveInformationModel,
                     query);
      ours.push_back(Seconds(Clock::now() - start));
      answers = found.size();
    }
    std::cout << "(" << answers << " studies answered; tools/find answered " << records
              << " bytes)\n";
    PrintComparison("Study-level C-FIND on 10,000 studies (median of the rounds)", Median(ours),
                    "tools/find", Median(theirs), 2.0);
  }
}

int main(int argc, char** argv)
{
  for (int i = 1; i < argc; i++)
  {
    if (strncmp(argv[i], "--archive=", 10) == 0)
    {
      bigArchive_ = argv[i] + 10;
    }
    else if (strncmp(argv[i], "--rounds=", 9) == 0)
    {
      // atoi gives 0 for text that is not a number, so --rounds=abc and --rounds=-3 both end up as
      // one round. Median relies on this minimum.
      rounds_ = static_cast<unsigned int>(std::max(1, atoi(argv[i] + 9)));
    }
  }
  Logging::Initialize();
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path folder =
    fs::temp_directory_path() / ("lumora-bench-dicom-" + std::to_string(getpid()));
  int status = 0;
  try
  {
    // An exception here skips the C-FIND benchmark as well, since both share one try block.
    BenchmarkStore(folder.string());
    BenchmarkFind();
  }
  catch (std::exception& e)
  {
    std::cerr << "DicomNetworkBenchmarks: " << e.what() << std::endl;
    // Sets the status instead of returning, so that the temporary folder is still removed and the
    // logging finalized.
    status = 1;
  }
  std::error_code ignored;
  // The overload with an error code does not throw when something cannot be removed, which matters
  // outside the try block. The archive of 10,000 studies stays for later runs.
  fs::remove_all(folder, ignored);
  Logging::Finalize();
  return status;
}
