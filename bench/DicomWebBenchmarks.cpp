// The dev host's QIDO-RS study search on an archive of 10,000 studies beside tools/find for the
// same query, in one run: a date range, answered with the attributes the study list shows.
//   DicomWebBenchmarks [--archive=FOLDER] [--rounds=N]
// FOLDER holds the 10,000 studies (generated on first use, shared with ArchiveBenchmarks:
// lumora-bench-archive-10000 in the system's temporary folder by default).
#include "Archive/Archive.h"
#include "ArchiveRoutes/ArchiveRoutes.h"
#include "DicomWeb/DicomWebServer.h"
#include "Jobs/JobEngine.h"
#include "SampleData/SyntheticStudies.h"

#include "Logging.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>

using namespace Morvane;
using namespace Morvane::DevHost;
namespace fs = std::filesystem;

namespace
{
  std::string archiveFolder_ = (fs::temp_directory_path() / "lumora-bench-archive-10000").string();
  // Odd, so Median has a true middle value.
  unsigned int rounds_ = 7;

  typedef std::chrono::steady_clock Clock;

  // Sorts its own copy of the list, which must hold at least one value. With the default seven
  // rounds it returns the fourth smallest time; an even count gives the upper of the two middle
  // values.
  double Median(std::vector<double> values)
  {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

  // Generates when the archive counts fewer than 10,000 studies, and otherwise returns at once.
  // Existing studies are not cleared, so a half-filled folder receives the full set on top. It
  // must run before the rounds, so that generation is not timed.
  void EnsureStudies(Archive& archive)
  {
    Json::Value statistics;
    archive.GetStatistics(statistics);
    if (statistics["CountStudies"].asUInt() >= 10000)
    {
      return;
    }
    std::cerr << "Generating 10,000 studies in " << archiveFolder_ << " (once)..." << std::endl;
    SampleDataOptions options;
    options.studies = 10000;
    options.slicesPerSeries = 1;
    options.imageSize = 8;
    GenerateSampleData(
      options, [&](const ParsedDicomFile& file) { archive.Store(file, false); },
      [](const SampleStudyLabels&) {});
  }

  // Seconds the request takes through the router, and the size of its answer.
  double Time(RestRouter& router, const RestRequest& request, size_t& bytes, uint16_t& status)
  {
    // Copied before the clock starts, so the copy is not measured and the caller's request stays
    // as it was for the next round.
    RestRequest copy = request;
    RestAnswer answer;
    const Clock::time_point start = Clock::now();
    router.Dispatch(answer, copy);
    // Taken before the body is read: the figure covers Dispatch alone, not ReadBody below.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string body;
    answer.ReadBody(body);
    bytes = body.size();
    status = answer.GetHttpStatus();
    return seconds;
  }
}

int main(int argc, char** argv)
{
  for (int i = 1; i < argc; i++)
  {
    if (strncmp(argv[i], "--archive=", 10) == 0)
    {
      archiveFolder_ = argv[i] + 10;
    }
    else if (strncmp(argv[i], "--rounds=", 9) == 0)
    {
      // Text that is not a number counts as 0 and is raised to 1, as is a negative number, so
      // there is a time for Median to work on.
      rounds_ = static_cast<unsigned int>(std::max(1, atoi(argv[i] + 9)));
    }
  }
  Logging::Initialize();
  int status = 0;
  try
  {
    // Declared inside the try block, so the archive, the jobs and the router are destroyed before
    // Logging::Finalize, even after an exception.
    Archive archive(archiveFolder_);
    EnsureStudies(archive);

    JobEngine jobs;
    RestRouter router;
    // Both sets of routes go on the same router and the same archive, so the two searches differ
    // in their handlers and answers, not in their data.
    RegisterArchiveRoutes(router, archive, jobs, UploadLimits());
    DicomWebServer::RegisterRoutes(router, archive, "127.0.0.1:8042");

    // The study list's search of a DICOMweb source: a date range, its usual columns.
    const char* range = "20230101-20230630";
    // No method is set here, so the search relies on the default of RestRequest, unlike the POST
    // to tools/find below.
    RestRequest qido;
    qido.path = "/dicom-web/studies";
    qido.getArguments = {{"StudyDate", range}};

    RestRequest find;
    find.method = RestMethod_Post;
    find.path = "/tools/find";
    // Selects by the same date range as the QIDO-RS request and names the tags to return, as
    // tools/find takes both from its body.
    find.body = std::string("{\"Level\":\"Study\",\"Expand\":true,\"Query\":{\"StudyDate\":\"") +
                range +
                "\"},\"RequestedTags\":[\"StudyDate\",\"StudyTime\",\"AccessionNumber\","
                "\"ModalitiesInStudy\",\"ReferringPhysicianName\",\"PatientName\",\"PatientID\","
                "\"PatientBirthDate\",\"PatientSex\",\"StudyInstanceUID\",\"StudyID\","
                "\"StudyDescription\",\"NumberOfStudyRelatedSeries\","
                "\"NumberOfStudyRelatedInstances\"]}";

    std::vector<double> ours, theirs;
    size_t qidoBytes = 0, findBytes = 0;
    uint16_t qidoStatus = 0, findStatus = 0;
    // The two searches take turns within each round, so a slow spell of the machine tends to
    // affect both instead of just one.
    for (unsigned int round = 0; round < rounds_; round++)
    {
      theirs.push_back(Time(router, find, findBytes, findStatus));
      ours.push_back(Time(router, qido, qidoBytes, qidoStatus));
    }
    // Time overwrites the status on each call, so these are the ones of the last round. The check
    // comes before the medians are printed.
    if (qidoStatus != 200 || findStatus != 200)
    {
      throw std::runtime_error("a search failed: QIDO-RS " + std::to_string(qidoStatus) +
                               ", tools/find " + std::to_string(findStatus));
    }
    // The ratio printed below is QIDO-RS over tools/find: 0.3 s against 0.2 s gives 1.5, within
    // the target of 2. Missing the target does not change the exit status.
    const double qidoTime = Median(ours), findTime = Median(theirs);
    std::cout << "QIDO-RS study search on 10,000 studies, StudyDate=" << range << " (median of "
              << rounds_ << " rounds)\n  QIDO-RS:    " << qidoTime << " s (" << qidoBytes
              << " bytes)\n  tools/find: " << findTime << " s (" << findBytes
              << " bytes)\n  ratio:      " << qidoTime / findTime << " (target: at most 2)"
              << std::endl;
  }
  catch (std::exception& e)
  {
    std::cerr << "DicomWebBenchmarks: " << e.what() << std::endl;
    // A failure is reported through the exit status, after the logging has been finalized.
    status = 1;
  }
  Logging::Finalize();
  return status;
}
