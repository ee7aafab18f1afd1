#include "ArchiveRoutes/ArchiveRoutes.h"

#include "Archive/ResourceModifier.h"
#include "ArchiveRoutes/RouteHelpers.h"
#include "Dicom/ZipArchiveReader.h"
#include "MorvaneException.h"
#include "Rest/TemporaryFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::string ReadHead(const std::string& path, size_t count)
      {
        std::string head(count, '\0');
        std::ifstream stream(path, std::ios::binary);
        stream.read(&head[0], static_cast<std::streamsize>(count));
        head.resize(static_cast<size_t>(std::max<std::streamsize>(0, stream.gcount())));
        return head;
      }

      void AppendRefused(Json::Value& records, const std::string& entry, const std::string& reason)
      {
        Json::Value record;
        record["Status"] = "Refused";
        record["Entry"] = entry;
        record["Message"] = reason;
        records.append(record);
      }

      // Every entry is tried, each written out to a temporary file within the caps; the answer
      // lists each entry stored and each refused with why, in the archive's order.
      void UploadZip(Archive& archive, RestAnswer& answer, const std::string& zipPath,
                     uint64_t zipSize, const UploadLimits& limits)
      {
        ZipArchiveReader reader(zipPath);
        const uint64_t uploadCap =
          std::max(limits.minimumZipExpansion, zipSize * limits.maximumZipExpansionRatio);
        uint64_t expanded = 0;
        Json::Value records = Json::arrayValue;
        std::string name;
        while (reader.Next(name))
        {
          if (expanded >= uploadCap)
          {
            AppendRefused(records, name,
                          "the archive expands beyond " + std::to_string(uploadCap) +
                            " bytes, more than this host accepts from an upload of its size");
            continue;
          }
          const uint64_t entryCap = std::min(limits.maximumZipEntrySize, uploadCap - expanded);
          TemporaryFile entry(".dcm");
          uint64_t written = 0;
          std::string reason;
          const bool whole = reader.Extract(entry.GetPath(), entryCap, written, reason);
          expanded += written;
          if (!whole)
          {
            AppendRefused(records, name, reason);
            continue;
          }
          try
          {
            Json::Value record;
            FormatStoredInstance(record, archive.StoreFile(entry.GetPath()));
            record["Entry"] = name;
            records.append(record);
          }
          catch (MorvaneException& e)
          {
            // One entry's failure is its own: the entries before it stay stored and reported.
            const std::string details = e.GetDetails();
            AppendRefused(
              records, name,
              details.empty() ? std::string(EnumerationToString(e.GetErrorCode())) : details);
          }
        }
        answer.SetJson(records);
      }

      // POST /instances: one DICOM file, or a ZIP of them. The body arrives in a file when it
      // came over HTTP (uploads are streamed to disk), in memory from an extension; either way
      // it is stored from a file, its large values never read into memory.
      void UploadInstances(Archive& archive, RestAnswer& answer, const RestRequest& request,
                           const UploadLimits& limits)
      {
        TemporaryFile copy(".upload");
        std::string path = request.bodyFile;
        if (path.empty())
        {
          std::ofstream stream(copy.GetPath(), std::ios::binary);
          stream.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
          if (!stream.flush())
          {
            throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot keep the upload on the host",
                                   false);
          }
          path = copy.GetPath();
        }

        // A DICOM file may lack the preamble and "DICM" marker (a bare dataset, or a meta group
        // without preamble) when DCMTK reads it with its identifying UIDs.
        const std::string head = ReadHead(path, 132);
        const bool marked = ParsedDicomFile::HasDicomMarker(head);
        if (!marked && ZipArchiveReader::HasZipMarker(head))
        {
          std::error_code error;
          const uint64_t size = std::filesystem::file_size(path, error);
          UploadZip(archive, answer, path, error ? 0 : size, limits);
          return;
        }

        Json::Value record;
        try
        {
          FormatStoredInstance(record, archive.StoreFile(path));
        }
        catch (MorvaneException& e)
        {
          if (e.GetErrorCode() != ErrorCode_BadFileFormat || marked)
          {
            throw;
          }
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 "The upload is neither a DICOM file nor a ZIP archive", false);
        }
        answer.SetJson(record);
      }
    }

    void RegisterUploadRoutes(RestRouter& router, Archive& archive, const UploadLimits& limits)
    {
      router.RegisterPost("/instances",
                          [&archive, limits](RestAnswer& answer, const RestRequest& request) {
                            UploadInstances(archive, answer, request, limits);
                          });
    }
  }
}
