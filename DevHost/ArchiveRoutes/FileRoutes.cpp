#include "ArchiveRoutes/ArchiveRoutes.h"

#include "ArchiveRoutes/RouteHelpers.h"
#include "Dicom/DicomMediaWriter.h"
#include "Dicom/DicomPreview.h"
#include "Dicom/ZipArchiveWriter.h"
#include "MorvaneException.h"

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
          const unsigned char u = static_cast<unsigned char>(c);
          result.push_back(u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                               c == '"' || c == '<' || c == '>' || c == '|' || c == '^'
                             ? (c == '^' ? ' ' : '_')
                             : c);
        }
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
          const std::string series = CleanName(modality + Tag(file.seriesTags, "SeriesNumber") +
                                                 " " + Tag(file.seriesTags, "SeriesDescription"),
                                               "Series");
          const std::string folder = patient + "/" + study + "/" + series;
          char name[32];
          snprintf(name, sizeof(name), "%06u.dcm", ++counters[folder]);
          zip.AddFile(folder + "/" + modality + name, file.path);
        }
        zip.Close();
      }

      void CollectFiles(Archive& archive, std::vector<ArchivedFile>& target,
                        const std::vector<std::string>& ids)
      {
        target.clear();
        for (const std::string& id : ids)
        {
          ResourceLevel level;
          if (!archive.LookupLevel(level, id))
          {
            throw MorvaneException(ErrorCode_UnknownResource,
                                   "No resource with identifier \"" + id + "\"", false);
          }
          std::vector<ArchivedFile> files;
          archive.GetArchivedFiles(files, level, id);
          target.insert(target.end(), files.begin(), files.end());
        }
      }

      std::vector<std::string> GetResourcesArgument(const RestRequest& request)
      {
        std::string value;
        std::vector<std::string> ids;
        if (request.LookupGetArgument(value, "resources"))
        {
          ids = SplitNonEmpty(value, ',');
        }
        if (ids.empty())
        {
          throw MorvaneException(
            ErrorCode_BadRequest,
            "\"resources\" must list at least one identifier, separated by commas", false);
        }
        return ids;
      }

      void AnswerZip(RestAnswer& answer, const std::vector<ArchivedFile>& files, bool media,
                     const std::string& name)
      {
        const std::string path = MakeTemporaryPath(".zip");
        if (media)
        {
          std::vector<std::string> paths;
          for (const ArchivedFile& file : files)
          {
            paths.push_back(file.path);
          }
          WriteDicomMediaZip(path, paths);
        }
        else
        {
          WriteArchiveZip(path, files);
        }
        answer.SetFile(path, "application/zip", true);
        answer.AddHeader("Content-Disposition", "attachment; filename=\"" + name + ".zip\"");
      }
    }

    void RegisterFileRoutes(RestRouter& router, Archive& archive)
    {
      router.RegisterGet(
        "/instances/([^/]+)/file", [&archive](RestAnswer& answer, const RestRequest& request) {
          answer.SetFile(archive.GetInstancePath(request.groups[0]), "application/dicom", false);
          answer.AddHeader("Content-Disposition",
                           "attachment; filename=\"" + request.groups[0] + ".dcm\"");
        });

      router.RegisterGet(
        "/instances/([^/]+)/preview", [&archive](RestAnswer& answer, const RestRequest& request) {
          std::string png;
          RenderPreviewPng(png,
                           ParsedDicomFile::FromFile(archive.GetInstancePath(request.groups[0])));
          answer.SetBody(png, "image/png");
        });

      router.RegisterGet(
        "/instances/([^/]+)/pdf", [&archive](RestAnswer& answer, const RestRequest& request) {
          std::string pdf;
          ExtractPdf(pdf, ParsedDicomFile::FromFile(archive.GetInstancePath(request.groups[0])));
          answer.SetBody(pdf, "application/pdf");
        });

      for (const char* kind : {"archive", "media"})
      {
        const bool media = std::string(kind) == "media";
        router.RegisterGet(std::string("/(patients|studies|series)/([^/]+)/") + kind,
                           [&archive, media](RestAnswer& answer, const RestRequest& request) {
                             std::vector<ArchivedFile> files;
                             archive.GetArchivedFiles(files, LevelOfSegment(request.groups[0]),
                                                      request.groups[1]);
                             AnswerZip(answer, files, media, request.groups[1]);
                           });

        router.RegisterGet(std::string("/tools/create-") + kind,
                           [&archive, media](RestAnswer& answer, const RestRequest& request) {
                             std::vector<ArchivedFile> files;
                             CollectFiles(archive, files, GetResourcesArgument(request));
                             AnswerZip(answer, files, media, media ? "media" : "archive");
                           });
      }
    }
  }
}
