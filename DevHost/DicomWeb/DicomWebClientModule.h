#pragma once

#include "DicomWeb/DicomWebClientServers.h"

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The host as a client of DICOMweb servers, the role of the "dicom-web" extension's client:
    // GET /dicom-web/servers (?expand), POST /dicom-web/servers/{name}/qido, /retrieve and /stow.
    // Created after the archive, destroyed before it; its routes are used from any thread.
    class DicomWebClientModule
    {
    public:
      // `servers` is "DicomWeb"."Servers" (null for none). Throws
      // MorvaneException(ErrorCode_BadFileFormat) for a bad entry.
      DicomWebClientModule(const Json::Value& servers, Archive& archive, JobEngine& jobs,
                           RestRouter& router);

    private:
      DicomWebClientServers servers_;
      Archive& archive_;
      JobEngine& jobs_;
    };
  }
}
