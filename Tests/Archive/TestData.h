/*
 * Supplies the archive tests with JSON parsing, throwaway folders and synthetic studies.
 * MakeSampleSet generates the studies in memory, and LoadSampleSet stores them in an archive and
 * labels them. Tests then get from a study's number to its UID with SampleStudyUid, and from the
 * UID to the archive's identifier with FindStudyId.
 */
#pragma once

#include "Archive/Archive.h"
#include "SampleData/SyntheticStudies.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <json/reader.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    inline void ParseJson(Json::Value& target, const std::string& text)
    {
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      if (!reader->parse(text.data(), text.data() + text.size(), &target, &errors))
      {
        // Text that does not parse gives null rather than an exception; the parser's message is
        // dropped.
        target = Json::nullValue;
      }
    }

    // A folder removed with everything in it when the test ends.
    class TemporaryDirectory
    {
    public:
      TemporaryDirectory()
      {
        std::random_device random;
        // Two random numbers in the name keep test processes that run side by side out of each
        // other's folders.
        path_ = std::filesystem::temp_directory_path() /
                ("lumora-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
      }

      ~TemporaryDirectory()
      {
        std::error_code ignored;
        // The overload with an error code does not throw, which a destructor must not do. Objects
        // with files in the folder should be declared after it, so that they are destroyed first.
        std::filesystem::remove_all(path_, ignored);
      }

      std::string Path(const std::string& name = "") const { return (path_ / name).string(); }

    private:
      std::filesystem::path path_;
    };

    // The sample studies as serialized files, with their labels.
    struct SampleSet
    {
      std::vector<std::string> files;
      std::vector<SampleStudyLabels> labels;
    };

    // Two slices by default, so that a series has more than one instance; small images keep the
    // tests quick.
    inline SampleSet MakeSampleSet(unsigned int studies, unsigned int slices = 2)
    {
      SampleSet set;
      SampleDataOptions options;
      options.studies = studies;
      options.slicesPerSeries = slices;
      options.imageSize = 32;
      GenerateSampleData(
        options,
        [&](const ParsedDicomFile& file) {
          std::string bytes;
          file.SaveToMemory(bytes);
          set.files.push_back(bytes);
        },
        [&](const SampleStudyLabels& labels) { set.labels.push_back(labels); });
      return set;
    }

    // Stores a sample set and applies its labels; returns the study identifier of each label entry.
    inline void LoadSampleSet(Archive& archive, const SampleSet& set)
    {
      // The files go in first, because the labels are attached to studies found by UID in the
      // archive.
      for (const std::string& file : set.files)
      {
        archive.Store(file);
      }
      for (const SampleStudyLabels& labels : set.labels)
      {
        std::vector<std::string> ids;
        archive.LookupStudyByUid(ids, labels.studyInstanceUid);
        for (const std::string& label : labels.labels)
        {
          // at() throws when the study was not found, so a bad sample set stops the test here.
          archive.AddLabel(ids.at(0), label);
        }
      }
    }

    // Gives an empty string when no study has this UID.
    inline std::string FindStudyId(Archive& archive, const std::string& studyInstanceUid)
    {
      std::vector<std::string> ids;
      archive.LookupStudyByUid(ids, studyInstanceUid);
      return ids.empty() ? "" : ids[0];
    }

    // Sample study k has StudyInstanceUID ...1234.(k+1).
    inline std::string SampleStudyUid(unsigned int k)
    {
      return "1.2.826.0.1.3680043.10.1234." + std::to_string(k + 1);
    }
  }
}
