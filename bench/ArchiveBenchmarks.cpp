// tools/find on 10,000 generated studies, through the archive's route (JSON in, JSON out).
//   ArchiveBenchmarks [--archive=FOLDER] [google benchmark flags]
// The archive is generated on first use in FOLDER (default: lumora-bench-archive-10000 in the
// system's temporary folder) and reused by later runs.
#include "Archive/Archive.h"
#include "ArchiveRoutes/ArchiveRoutes.h"
#include "Jobs/JobEngine.h"
#include "SampleData/SyntheticStudies.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <iostream>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Serves both as the threshold below which the Fixture generates studies and as the number it
  // then asks for.
  const unsigned int kStudies = 10000;
  // The Fixture reads this once, when it is built, so main must set it before the first benchmark
  // runs.
  std::string archiveFolder_ =
    (std::filesystem::temp_directory_path() / "lumora-bench-archive-10000").string();

  // The members are destroyed in reverse order: the router goes first, then the jobs and the
  // archive that its routes were registered with.
  struct Fixture
  {
    Archive archive;
    JobEngine jobs;
    RestRouter router;

    Fixture() : archive(archiveFolder_)
    {
      Json::Value statistics;
      archive.GetStatistics(statistics);
      // A folder that already counts 10,000 studies is used as it is. One with fewer, say 4,000,
      // gets the full generation on top of what it holds, as nothing is cleared first.
      if (statistics["CountStudies"].asUInt() < kStudies)
      {
        std::cerr << "Generating " << kStudies << " studies in " << archiveFolder_ << " (once)..."
                  << std::endl;
        SampleDataOptions options;
        options.studies = kStudies;
        options.slicesPerSeries = 1;
        options.imageSize = 8;
        GenerateSampleData(
          options, [this](const ParsedDicomFile& file) { archive.Store(file, false); },
          [this](const SampleStudyLabels& labels) {
            // The generator names a study by its DICOM UID while AddLabel takes the archive's own
            // id, hence the lookup. The study must be stored by then: with no match, at(0) throws
            // std::out_of_range.
            std::vector<std::string> ids;
            archive.LookupStudyByUid(ids, labels.studyInstanceUid);
            for (const std::string& label : labels.labels)
            {
              archive.AddLabel(ids.at(0), label);
            }
          });
      }
      RegisterArchiveRoutes(router, archive, jobs, UploadLimits());
    }
  };

  // The static is built on the first call, after main has read --archive, and shared by the
  // benchmarks. RunFind calls this before its timed loop, so opening or generating the archive is
  // not measured.
  Fixture& GetFixture()
  {
    static Fixture fixture;
    return fixture;
  }

  // The study list's request: expanded records with the requested tags, at most 100.
  void RunFind(benchmark::State& state, const std::string& criteria)
  {
    Fixture& fixture = GetFixture();
    RestRequest request;
    request.method = RestMethod_Post;
    request.path = "/tools/find";
    // The criteria are pasted in as raw JSON members, without outer braces. The text before them
    // ends with a comma, so an empty string would make the body invalid.
    request.body =
      "{\"Level\":\"Study\",\"Limit\":100,\"Expand\":true,"
      "\"RequestedTags\":[\"ModalitiesInStudy\",\"NumberOfStudyRelatedSeries\","
      "\"NumberOfStudyRelatedInstances\",\"SOPClassesInStudy\"]," +
      criteria + "}";
    size_t answered = 0;
    for (auto _ : state)
    {
      RestAnswer answer;
      // Each iteration dispatches its own copy, so nothing done to a request reaches the next one.
      // The copying is inside the timed loop and counts.
      RestRequest copy = request;
      fixture.router.Dispatch(answer, copy);
      if (answer.GetHttpStatus() != 200)
      {
        state.SkipWithError(answer.GetBody().c_str());
        return;
      }
      // Holds the size of the latest answer, which becomes the answer_bytes counter after the
      // loop.
      answered = answer.GetBody().size();
      benchmark::DoNotOptimize(answered);
    }
    state.counters["answer_bytes"] = static_cast<double>(answered);
  }

  void BM_FindWildcardPatientName(benchmark::State& state)
  {
    RunFind(state, "\"Query\":{\"PatientName\":\"*smi*\"}");
  }

  void BM_FindDateRange(benchmark::State& state)
  {
    RunFind(state, "\"Query\":{\"StudyDate\":\"20230101-20230630\"}");
  }

  // The empty Query leaves the label as the sole criterion.
  void BM_FindLabel(benchmark::State& state)
  {
    RunFind(state, "\"Query\":{},\"Labels\":[\"research\"],\"LabelsConstraint\":\"All\"");
  }
}

// With five repetitions and aggregates only, the report shows the mean, median and spread instead
// of the single runs.
BENCHMARK(BM_FindWildcardPatientName)
  ->Unit(benchmark::kMillisecond)
  ->Repetitions(5)
  ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindDateRange)
  ->Unit(benchmark::kMillisecond)
  ->Repetitions(5)
  ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindLabel)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
  std::vector<char*> arguments;
  // Starts at 0 to keep the program name, which Initialize expects as the first argument. The
  // --archive option is taken out here because it is not one of the library's flags.
  for (int i = 0; i < argc; i++)
  {
    if (strncmp(argv[i], "--archive=", 10) == 0)
    {
      archiveFolder_ = argv[i] + 10;
    }
    else
    {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  // Removes the flags it recognizes from the array and lowers count to match.
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
