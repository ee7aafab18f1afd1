#include "ArchiveRoutes/ArchiveRoutes.h"

#include "Archive/ResourceModifier.h"
#include "Dicom/ZipArchiveWriter.h"
#include "Logging.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // POST /instances: one DICOM file, or a ZIP of them. A DICOM file may lack the preamble
      // and "DICM" marker (a bare dataset, or a meta group without preamble) when DCMTK reads it
      // with its identifying UIDs. Entries of a ZIP that are not DICOM are skipped; a ZIP
      // without any DICOM file answers an empty list.
      void UploadInstances(Archive& archive, RestAnswer& answer, const RestRequest& request)
      {
        if (!ParsedDicomFile::HasDicomMarker(request.body) && ZipArchiveReader::HasZipMarker(request.body))
        {
          Json::Value records = Json::arrayValue;
          ZipArchiveReader::ForEachEntry(request.body, [&](const std::string& name, const std::string& content)
          {
            try
            {
              Json::Value record;
              FormatStoredInstance(record, archive.Store(content));
              records.append(record);
            }
            catch (MorvaneException& e)
            {
              if (e.GetErrorCode() != ErrorCode_BadFileFormat)
              {
                throw;
              }
              LOG(INFO) << "Skipping the ZIP entry " << name << ": " << e.GetDetails();
            }
          });
          answer.SetJson(records);
          return;
        }

        ParsedDicomFile file;
        try
        {
          file = ParsedDicomFile::FromMemory(request.body);
        }
        catch (MorvaneException& e)
        {
          if (e.GetErrorCode() != ErrorCode_BadFileFormat || ParsedDicomFile::HasDicomMarker(request.body))
          {
            throw;
          }
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 "The upload is neither a DICOM file nor a ZIP archive", false);
        }
        Json::Value record;
        FormatStoredInstance(record, archive.Store(file, false));
        answer.SetJson(record);
      }
    }

    void RegisterUploadRoutes(RestRouter& router, Archive& archive)
    {
      router.RegisterPost("/instances", [&archive](RestAnswer& answer, const RestRequest& request)
      {
        UploadInstances(archive, answer, request);
      });
    }
  }
}
