#include "ArchiveRoutes/ArchiveRoutes.h"

#include "Archive/ResourceModifier.h"
#include "ArchiveRoutes/MultipartUpload.h"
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
        stream.read(head.data(), static_cast<std::streamsize>(count));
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

      std::string RefusalReason(const MorvaneException& e)
      {
        const std::string details = e.GetDetails();
        return details.empty() ? std::string(EnumerationToString(e.GetErrorCode())) : details;
      }

      // Every entry is tried, each written out to a temporary file within the caps; the records
      // list each entry stored and each refused with why, in the archive's order, each named
      // after the prefix and its path in the archive.
      void UploadZip(Archive& archive, Json::Value& records, const std::string& zipPath,
                     uint64_t zipSize, const UploadLimits& limits, const std::string& prefix)
      {
        ZipArchiveReader reader(zipPath);
        const uint64_t uploadCap =
          std::max(limits.minimumZipExpansion, zipSize * limits.maximumZipExpansionRatio);
        uint64_t expanded = 0;
        std::string entryName;
        while (reader.Next(entryName))
        {
          const std::string name = prefix + entryName;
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
            AppendRefused(records, name, RefusalReason(e));
          }
        }
      }

      uint64_t FileSize(const std::string& path)
      {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
      }

      // One part of a multipart upload: a DICOM file or a ZIP of them, like a whole upload; a
      // part that is neither is refused in its record, and the parts after it are still read.
      void UploadPart(Archive& archive, Json::Value& records, const std::string& entry,
                      const std::string& path, const UploadLimits& limits)
      {
        const std::string head = ReadHead(path, 132);
        try
        {
          if (!ParsedDicomFile::HasDicomMarker(head) && ZipArchiveReader::HasZipMarker(head))
          {
            UploadZip(archive, records, path, FileSize(path), limits, entry + "/");
            return;
          }
          Json::Value record;
          FormatStoredInstance(record, archive.StoreFile(path));
          record["Entry"] = entry;
          records.append(record);
        }
        catch (MorvaneException& e)
        {
          if (e.GetErrorCode() == ErrorCode_CannotWriteFile)
          {
            throw;  // the host's own failure, not the part's
          }
          AppendRefused(records, entry, RefusalReason(e));
        }
      }

      // A multipart upload answers the records of its parts, in order, like a ZIP's.
      bool UploadMultipart(Archive& archive, RestAnswer& answer, const RestRequest& request,
                           const UploadLimits& limits)
      {
        Json::Value records = Json::arrayValue;
        const bool multipart = ReadMultipartUpload(
          request,
          [&](const std::string& entry, const std::string& path) {
            UploadPart(archive, records, entry, path, limits);
          },
          [&] {
            AppendRefused(records, "(end of the body)",
                          "the body ends without its closing boundary: a part may be missing");
          });
        if (multipart)
        {
          answer.SetJson(records);
        }
        return multipart;
      }

      // POST /instances: one DICOM file, or a ZIP of them, or a multipart body of such files.
      // The body arrives in a file when it came over HTTP (uploads are streamed to disk), in
      // memory from an extension; either way it is stored from a file, its large values never
      // read into memory.
      void UploadInstances(Archive& archive, RestAnswer& answer, const RestRequest& request,
                           const UploadLimits& limits)
      {
        if (UploadMultipart(archive, answer, request, limits))
        {
          return;
        }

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
          Json::Value records = Json::arrayValue;
          UploadZip(archive, records, path, FileSize(path), limits, "");
          answer.SetJson(records);
          return;
        }

        Json::Value record;
        try
        {
          FormatStoredInstance(record, archive.StoreFile(path));
        }
        catch (MorvaneException& e)
        {
          // Bytes without the marker that DCMTK does not take for DICOM may well have been
          // meant as a ZIP; a file it read and refused for another reason says that reason.
          if (e.GetErrorCode() != ErrorCode_BadFileFormat || marked ||
              std::string(e.GetDetails()).compare(0, 16, "Not a DICOM file") != 0)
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
