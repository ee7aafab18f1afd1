/*
 * Writes a ZIP of the chosen resources, either as readable folders or as DICOM media.
 * WriteResourceExport takes one snapshot of the files, lets the caller's hook run, and then passes
 * the snapshot's files to the writer for the requested kind. In the folder layout, CleanName makes
 * names from tag values and a counter for each folder keeps entries apart.
 */
#include "ArchiveRoutes/ResourceExport.h"

#include "Archive/ArchiveSnapshot.h"
#include "Dicom/ZipArchiveWriter.h"

#include <cstdio>
#include <map>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // A folder or file name built from tag values: no separators or control characters.
      std::string CleanName(const std::string& text, const std::string& fallback)
      {
        std::string result;
        for (char c : text)
        {
          // Where char is signed, bytes from 0x80 up are negative and would pass for control
          // characters in the test below.
          const unsigned char u = static_cast<unsigned char>(c);
          // The caret that separates the parts of a DICOM name becomes a space, the other
          // characters an underscore: "DOE^JOHN" gives "DOE JOHN" and "A/B" gives "A_B".
          result.push_back(u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                               c == '"' || c == '<' || c == '>' || c == '|' || c == '^'
                             ? (c == '^' ? ' ' : '_')
                             : c);
        }
        // Trimming dots as well as spaces means that ".." cannot survive as a folder name. Two
        // missing tags joined by a space also end up empty and take the fallback.
        const size_t first = result.find_first_not_of(" .");
        result = first == std::string::npos
                   ? ""
                   : result.substr(first, result.find_last_not_of(" .") - first + 1);
        return result.empty() ? fallback : result.substr(0, 64);
      }

      std::string Tag(const DicomTagValues& tags, const char* name)
      {
        auto found = tags.find(name);
        return found == tags.end() ? "" : found->second;
      }

      // "<PatientID> <PatientName>/<StudyDate> <StudyDescription>/<Modality><SeriesNumber> <SeriesDescription>/<Modality>NNNNNN.dcm"
      void WriteArchiveZip(const std::string& path, const std::vector<ArchivedFile>& files)
      {
        ZipArchiveWriter zip(path);
        // Keyed by the full folder name, so two series whose names come out the same share one
        // counter and their files do not collide.
        std::map<std::string, unsigned int> counters;
        for (const ArchivedFile& file : files)
        {
          const std::string patient = CleanName(
            Tag(file.patientTags, "PatientID") + " " + Tag(file.patientTags, "PatientName"),
            "Patient");
          const std::string study = CleanName(
            Tag(file.studyTags, "StudyDate") + " " + Tag(file.studyTags, "StudyDescription"),
            "Study");
          const std::string modality = CleanName(Tag(file.seriesTags, "Modality"), "OT");
          // Modality CT, number 3 and description "Chest" give the folder "CT3 Chest", whose first
          // file is "CT000001.dcm".
          const std::string series = CleanName(modality + Tag(file.seriesTags, "SeriesNumber") +
                                                 " " + Tag(file.seriesTags, "SeriesDescription"),
                                               "Series");
          const std::string folder = patient + "/" + study + "/" + series;
          char name[32];
          // A new folder's counter starts at zero and is raised before use, so numbering begins at
          // 000001.
          snprintf(name, sizeof(name), "%06u.dcm", ++counters[folder]);
          zip.AddFile(folder + "/" + modality + name, file.path);
        }
        zip.Close();
      }
    }

    void WriteResourceExport(const std::string& zipPath, Archive& archive,
                             const std::vector<std::pair<ResourceLevel, std::string>>& resources,
                             ExportKind kind, const DicomMediaOptions& media,
                             const std::function<void()>& afterSnapshot)
    {
      // Stays in scope until the ZIP is written, because the paths read below come from it.
      const ArchiveSnapshot snapshot(archive, resources);
      // Calling an empty std::function would throw, and the default is empty.
      if (afterSnapshot)
      {
        afterSnapshot();
      }
      if (kind == ExportKind_Media)
      {
        std::vector<std::string> paths;
        for (const ArchivedFile& file : snapshot.GetFiles())
        {
          paths.push_back(file.path);
        }
        WriteDicomMediaZip(zipPath, paths, media);
      }
      else
      {
        WriteArchiveZip(zipPath, snapshot.GetFiles());
      }
    }
  }
}
