#pragma once

#include "Archive/Archive.h"
#include "Configuration/Configuration.h"
#include "Rest/RestRouter.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The host as a DICOMweb server over its archive, below /dicom-web/: QIDO-RS searches,
    // WADO-RS retrieval of studies, series and instances and their metadata, and STOW-RS. It
    // stands in for the "dicom-web" extension, listed in /plugins while it is enabled.
    class DicomWebServer
    {
    public:
      static const char* const kExtensionId;  // "dicom-web"
      static const char* const kDescription;

      // DicomWeb.Enable (false when absent). Throws MorvaneException(ErrorCode_BadFileFormat)
      // when the option is not a Boolean.
      static bool IsEnabled(const Configuration& configuration);

      // Registers the routes. The archive must outlive the router's use. `fallbackHost` is the
      // "host:port" of the addresses in the answers ("RetrieveURL") when a request has no Host
      // header (requests of extensions through the REST services).
      static void RegisterRoutes(RestRouter& router, Archive& archive,
                                 const std::string& fallbackHost);
    };

    // The server's own address for the answers: "http://" + the Host header (or fallbackHost)
    // + "/dicom-web".
    std::string GetDicomWebRoot(const RestRequest& request, const std::string& fallbackHost);

    // One registration function per service, called by DicomWebServer::RegisterRoutes.
    void RegisterQidoRsRoutes(RestRouter& router, Archive& archive,
                              const std::string& fallbackHost);
    void RegisterWadoRsRoutes(RestRouter& router, Archive& archive,
                              const std::string& fallbackHost);
    void RegisterStowRsRoutes(RestRouter& router, Archive& archive,
                              const std::string& fallbackHost);
  }
}
