#pragma once

#include "DicomWeb/DicomWebClientServers.h"

#include "Archive/Archive.h"
#include "Configuration/Configuration.h"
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
      DicomWebClientModule(const Json::Value& servers, Archive& archive, JobEngine& jobs,
                           RestRouter& router);

    private:
      DicomWebClientServers servers_;
      Archive& archive_;
      JobEngine& jobs_;
    };

    // Null unless the configuration (with the sections of pretended extensions) has
    // "DicomWeb"."Enable" true, as the extension would be switched on. Throws
    // MorvaneException(ErrorCode_BadFileFormat) for a bad entry of "DicomWeb"."Servers".
    std::unique_ptr<DicomWebClientModule> CreateDicomWebClientModule(
      const Configuration& configuration, Archive& archive, JobEngine& jobs, RestRouter& router);
  }
}
