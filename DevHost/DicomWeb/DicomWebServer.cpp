/*
 * Decides from the configuration whether the host offers its DICOMweb service, registers the
 * routes of its three parts, and builds the root address used in their answers.
 */
#include "DicomWeb/DicomWebServer.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    const char* const DicomWebServer::kExtensionId = "dicom-web";
    const char* const DicomWebServer::kDescription =
      "The dev host's DICOMweb server over its archive: QIDO-RS, WADO-RS and STOW-RS below "
      "/dicom-web/";

    // A missing section or option means disabled, but an "Enable" of another type, such as the
    // text "true", is an error and not a yes.
    bool DicomWebServer::IsEnabled(const Configuration& configuration)
    {
      const Json::Value& section = configuration.dicomWeb;
      if (!section.isObject() || !section.isMember("Enable"))
      {
        return false;
      }
      if (!section["Enable"].isBool())
      {
        ThrowBadOptionType("DicomWeb.Enable", "a Boolean");
      }
      return section["Enable"].asBool();
    }

    void DicomWebServer::RegisterRoutes(RestRouter& router, Archive& archive,
                                        const std::string& fallbackHost)
    {
      RegisterQidoRsRoutes(router, archive, fallbackHost);
      RegisterWadoRsRoutes(router, archive, fallbackHost);
      RegisterStowRsRoutes(router, archive, fallbackHost);
    }

    std::string GetDicomWebRoot(const RestRequest& request, const std::string& fallbackHost)
    {
      std::string host;
      // Only a plain "name:port" is echoed into the answers.
      if (!request.LookupHeader(host, "Host") || host.empty() ||
          host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                 ".-:[]") != std::string::npos)
      {
        // Also used when the header is missing or empty, so the address has a host as long as
        // `fallbackHost` is set.
        host = fallbackHost;
      }
      return "http://" + host + "/dicom-web";
    }
  }
}
