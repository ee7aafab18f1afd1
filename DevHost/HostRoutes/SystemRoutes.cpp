/*
 * Answers with the host's settings and with zero statistics, and registers the groups of host
 * routes in their order. The settings become a JSON value once, at registration, which the handler
 * then serves unchanged.
 */
#include "HostRoutes/HostRoutes.h"

#include "Configuration/Configuration.h"

#include <json/value.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The archive interface this host answers; 22 and above offer the bulk downloads.
      const int kApiVersion = 24;

      // The statistics handler loops over this table, so a name added here appears in the answer
      // as zero with no other change.
      const char* const kStatisticsCounters[] = {
        "CountPatients", "CountStudies",          "CountSeries",     "CountInstances",
        "TotalDiskSize", "TotalUncompressedSize", "TotalDiskSizeMB", "TotalUncompressedSizeMB"};
    }

    void RegisterSystemRoutes(RestRouter& router, const Configuration& configuration)
    {
      // Captured by value below, so a later change to the configuration does not show in the
      // answer.
      Json::Value system(Json::objectValue);
      system["Name"] = configuration.name;
      system["Version"] = configuration.reportedVersion;
      system["ApiVersion"] = kApiVersion;
      system["DicomAet"] = configuration.dicomAet;
      system["DicomPort"] = configuration.dicomPort;
      system["HttpPort"] = configuration.httpPort;
      system["IngestTranscoding"] = configuration.ingestTranscoding;
      system["OverwriteInstances"] = configuration.overwriteInstances;
      system["StorageCompression"] = configuration.storageCompression;
      // The casts select the 64-bit unsigned form of a JSON number, so a limit such as 5000000000
      // is not narrowed to 32 bits.
      system["MaximumPatientCount"] = Json::UInt64(configuration.maximumPatientCount);
      system["MaximumStorageSize"] = Json::UInt64(configuration.maximumStorageSize);
      system["MaximumStorageMode"] = configuration.maximumStorageMode;
      system["PluginsEnabled"] = true;

      router.RegisterGet(
        "/system", [system](RestAnswer& answer, const RestRequest&) { answer.SetJson(system); });

      router.RegisterGet("/statistics", [](RestAnswer& answer, const RestRequest&) {
        Json::Value statistics(Json::objectValue);
        for (const char* counter : kStatisticsCounters)
        {
          statistics[counter] = 0;
        }
        answer.SetJson(statistics);
      });
    }

    // The metrics route is not registered here; it needs its own call to RegisterMetricsRoute.
    void RegisterHostRoutes(RestRouter& router, const Configuration& configuration,
                            const ExtensionDirectory& directory)
    {
      RegisterSystemRoutes(router, configuration);
      RegisterPluginRoutes(router, directory);
      RegisterExplorerPage(router, configuration, directory);
      RegisterViewerStandIns(router, configuration);
    }
  }
}
