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
      // POST /instances: one DICOM file, or a ZIP of them. Entries of a ZIP that are not DICOM
      // are skipped; a ZIP without any DICOM file answers an empty list.
      void UploadInstances(Archive& archive, RestAnswer& answer, const RestRequest& request)
      {
        if (ParsedDicomFile::HasDicomMarker(request.body))
        {
          Json::Value record;
          FormatStoredInstance(record, archive.Store(request.body));
          answer.SetJson(record);
        }
        else if (ZipArchiveReader::HasZipMarker(request.body))
        {
          Json::Value records = Json::arrayValue;
          ZipArchiveReader::ForEachEntry(request.body, [&](const std::string& name, const std::string& content)
          {
            if (!ParsedDicomFile::HasDicomMarker(content))
            {
              return;
            }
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
              LOG(WARNING) << "Skipping the ZIP entry " << name << ": " << e.GetDetails();
            }
          });
          answer.SetJson(records);
        }
        else
        {
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 "The upload is neither a DICOM file (no \"DICM\" marker after the 128-byte "
                                 "preamble) nor a ZIP archive", false);
        }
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
