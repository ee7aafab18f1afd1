// lumora-sample-data OUTPUT_FOLDER [--studies N] [--slices N] [--size N]
// lumora-sample-data --store STORAGE_DIRECTORY [--studies N] [--slices N] [--size N]
//
// Writes synthetic DICOM studies below OUTPUT_FOLDER (one folder per study) and two label
// manifests: labels.txt ("<study identifier> <label>" per line, for shell scripts) and
// labels.json. The identifiers are those the archive gives the studies once uploaded.
// With --store, the studies and their labels go straight into the dev host's archive at
// STORAGE_DIRECTORY (the host must not be running on it).
#include "SampleData/SyntheticStudies.h"

#include "Archive/Archive.h"
#include "Archive/ResourceIdentifiers.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Status 2 marks a wrong command line; main returns 1 for a run that failed and 0 for one that
  // finished.
  int Usage()
  {
    std::cerr
      << "usage: lumora-sample-data OUTPUT_FOLDER [--studies N] [--slices N] [--size N]"
      << std::endl
      << "       lumora-sample-data --store STORAGE_DIRECTORY [--studies N] [--slices N] [--size N]"
      << std::endl;
    return 2;
  }

  // Takes 1 to 1000000 and leaves target as it was on refusal. The tests on end refuse text
  // without digits and trailing characters, as in "12x"; strtoul turns "-5" or an overlong number
  // into a huge value, which the upper bound refuses.
  bool ReadNumber(unsigned int& target, const char* text)
  {
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value == 0 || value > 1000000)
    {
      return false;
    }
    target = static_cast<unsigned int>(value);
    return true;
  }
}

int main(int argc, char* argv[])
{
  if (argc < 2)
  {
    return Usage();
  }

  const bool store = strcmp(argv[1], "--store") == 0;
  // Index of the first option. The path is the argument just before it: argv[2] with --store,
  // argv[1] without.
  const int first = store ? 3 : 2;
  if (store && argc < 3)
  {
    return Usage();
  }

  SampleDataOptions options;
  // Options come as pairs of name and value; when one is repeated, the last value wins.
  for (int i = first; i < argc; i += 2)
  {
    if (i + 1 >= argc)
    {
      return Usage();
    }
    unsigned int* target = (strcmp(argv[i], "--studies") == 0  ? &options.studies
                            : strcmp(argv[i], "--slices") == 0 ? &options.slicesPerSeries
                            : strcmp(argv[i], "--size") == 0   ? &options.imageSize
                                                               : nullptr);
    // The null test comes first because ReadNumber is given *target.
    if (target == nullptr || !ReadNumber(*target, argv[i + 1]))
    {
      return Usage();
    }
  }

  const std::filesystem::path output(argv[first - 1]);
  try
  {
    if (store)
    {
      Archive archive(output.string());
      size_t count = 0;
      GenerateSampleData(
        options,
        [&](const ParsedDicomFile& file) {
          archive.Store(file, false);
          count++;
        },
        [&](const SampleStudyLabels& labels) {
          for (const std::string& label : labels.labels)
          {
            // The same "patient|study" key as in the folder mode, such as "LUM-0001|" followed by
            // the study UID. The study's files have been stored by now, since the generator hands
            // over labels after the files.
            archive.AddLabel(HashIdentifier(labels.patientId + "|" + labels.studyInstanceUid),
                             label);
          }
        });
      std::cout << "lumora-sample-data: " << count << " files of " << options.studies
                << " studies stored in " << output.string() << std::endl;
      return 0;
    }

    std::filesystem::create_directories(output);
    Json::Value manifest = Json::arrayValue;
    std::ofstream labelsText(output / "labels.txt");
    size_t count = 0;

    GenerateSampleData(
      options,
      [&](const ParsedDicomFile& file) {
        // The folder number is the last component of the study UID, so a UID ending in ".7" gives
        // "study-00007". This relies on the generator ending its UIDs with a plain number.
        char folder[32], name[32];
        snprintf(folder, sizeof(folder), "study-%05u",
                 static_cast<unsigned int>(
                   std::stoul(file.GetText(DCM_StudyInstanceUID)
                                .substr(file.GetText(DCM_StudyInstanceUID).rfind('.') + 1))));
        // The count runs on through all studies, so file names do not restart at 000001 in each
        // folder.
        snprintf(name, sizeof(name), "%06zu.dcm", ++count);
        std::filesystem::create_directories(output / folder);
        file.SaveToFile((output / folder / name).string());
      },
      [&](const SampleStudyLabels& labels) {
        const std::string studyId =
          HashIdentifier(labels.patientId + "|" + labels.studyInstanceUid);
        Json::Value entry;
        entry["ID"] = studyId;
        entry["StudyInstanceUID"] = labels.studyInstanceUid;
        entry["Labels"] = Json::arrayValue;
        for (const std::string& label : labels.labels)
        {
          entry["Labels"].append(label);
          // One line per label here, against one entry per study in the JSON manifest.
          labelsText << studyId << " " << label << "\n";
        }
        manifest.append(entry);
      });

    // Written only once every study is done; an exception before this point leaves no new
    // labels.json, though labels.txt may already hold some lines.
    std::ofstream labelsJson(output / "labels.json");
    labelsJson << manifest.toStyledString();
    std::cout << "lumora-sample-data: " << count << " files of " << options.studies
              << " studies written to " << output.string() << std::endl;
    return 0;
  }
  catch (MorvaneException& e)
  {
    std::cerr << "lumora-sample-data: " << e.What() << ": " << e.GetDetails() << std::endl;
  }
  catch (std::exception& e)
  {
    std::cerr << "lumora-sample-data: " << e.what() << std::endl;
  }
  // Reached only after one of the catch blocks, as both modes return 0 themselves.
  return 1;
}
