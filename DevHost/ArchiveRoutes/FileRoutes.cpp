/*
 * Registers the GET routes that answer with stored content: one instance as DICOM, PNG or PDF, and
 * whole resources as a ZIP. The ZIP routes turn the URL or the "resources" argument into pairs of
 * level and identifier, and AnswerZip writes their export to a temporary file and answers with it.
 * The handlers hold the archive by reference, so it must outlive them, while each ZIP handler has
 * its own copy of the media options.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "ArchiveRoutes/ResourceExport.h"
#include "ArchiveRoutes/RouteHelpers.h"
#include "Dicom/DicomPreview.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The level of each identifier; the resource may still go before the snapshot is taken,
      // which then answers 404 as well.
      std::vector<std::pair<ResourceLevel, std::string>> ResolveLevels(
        Archive& archive, const std::vector<std::string>& ids)
      {
        std::vector<std::pair<ResourceLevel, std::string>> resources;
        for (const std::string& id : ids)
        {
          ResourceLevel level;
          // The first unknown identifier ends the request before a ZIP is begun, so a partial list
          // is not exported.
          if (!archive.LookupLevel(level, id))
          {
            throw MorvaneException(ErrorCode_UnknownResource,
                                   "No resource with identifier \"" + id + "\"", false);
          }
          // Request order and repeats are kept: an identifier listed twice gives two pairs.
          resources.push_back({level, id});
        }
        return resources;
      }

      std::vector<std::string> GetResourcesArgument(const RestRequest& request)
      {
        std::string value;
        std::vector<std::string> ids;
        if (request.LookupGetArgument(value, "resources"))
        {
          ids = SplitNonEmpty(value, ',');
        }
        // Covers both an absent argument and one that holds no identifier, such as a lone comma.
        if (ids.empty())
        {
          throw MorvaneException(
            ErrorCode_BadRequest,
            "\"resources\" must list at least one identifier, separated by commas", false);
        }
        return ids;
      }

      void AnswerZip(RestAnswer& answer, Archive& archive,
                     const std::vector<std::pair<ResourceLevel, std::string>>& resources,
                     ExportKind kind, const DicomMediaOptions& media, const std::string& name)
      {
        const std::string path = MakeTemporaryPath(".zip");
        // The ZIP is complete before the answer is touched, so a failed export throws with no file
        // or header set.
        WriteResourceExport(path, archive, resources, kind, media);
        // The last argument is true for this temporary file, but false where the archive's own
        // file is sent.
        answer.SetFile(path, "application/zip", true);
        answer.AddHeader("Content-Disposition", "attachment; filename=\"" + name + ".zip\"");
      }
    }

    void RegisterFileRoutes(RestRouter& router, Archive& archive, const DicomMediaOptions& media)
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

      // Two passes register four routes: a per-resource one and a /tools/create- one for each
      // name.
      for (const char* name : {"archive", "media"})
      {
        const ExportKind kind =
          std::string(name) == "media" ? ExportKind_Media : ExportKind_Archive;
        router.RegisterGet(std::string("/(patients|studies|series)/([^/]+)/") + name,
                           [&archive, kind, media](RestAnswer& answer, const RestRequest& request) {
                             // The level is taken from the URL without a lookup, so an unknown
                             // identifier is reported by the export when it takes its snapshot.
                             AnswerZip(answer, archive,
                                       {{LevelOfSegment(request.groups[0]), request.groups[1]}},
                                       kind, media, request.groups[1]);
                           });

        router.RegisterGet(std::string("/tools/create-") + name,
                           [&archive, kind, media](RestAnswer& answer, const RestRequest& request) {
                             // This URL carries no level, so each identifier is looked up, and one
                             // ZIP can mix patients, studies, series and instances.
                             AnswerZip(answer, archive,
                                       ResolveLevels(archive, GetResourcesArgument(request)), kind,
                                       media, kind == ExportKind_Media ? "media" : "archive");
                           });
      }
    }
  }
}
