#pragma once

#include "Rest/RestRouter.h"

#include <functional>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    struct Configuration;
    class MetricsRegistry;

    // What the host's extension registry says of one extension, loaded or pretended.
    struct ExtensionInfo
    {
      std::string id;
      std::string version;
      std::string description;
      std::string rootUri;
      bool hasExplorerScript = false;
      std::string explorerScript;
    };

    // A snapshot of the extensions in load order (loaded ones first, then the pretended ones);
    // called on HTTP threads.
    typedef std::function<std::vector<ExtensionInfo>()> ExtensionDirectory;

    // GET /system and GET /statistics (zero counts: a route registered earlier, such as the
    // archive's, takes precedence).
    void RegisterSystemRoutes(RestRouter& router, const Configuration& configuration);

    // GET /plugins, /plugins/explorer.js and /plugins/{id}.
    void RegisterPluginRoutes(RestRouter& router, const ExtensionDirectory& directory);

    // GET /app/explorer.html: the stand-in page for the host's built-in interface.
    void RegisterExplorerPage(RestRouter& router, const Configuration& configuration,
                              const ExtensionDirectory& directory);

    // GET /tools/metrics-prometheus: the metrics extensions recorded, as Prometheus text.
    void RegisterMetricsRoute(RestRouter& router, const MetricsRegistry& metrics);

    // GET {root}/...: the pages of the web viewers that the configuration pretends as
    // extensions (ViewerAddresses.h lists them and their folders). Each page names the viewer,
    // lists what its address asks it to open, loads the host addresses it was given as the real
    // viewer would, and shows its address arguments (credentials only by name); every value is
    // escaped.
    void RegisterViewerStandIns(RestRouter& router, const Configuration& configuration);

    // The system, plugin and built-in interface routes, in that order, then the viewer
    // stand-ins.
    void RegisterHostRoutes(RestRouter& router, const Configuration& configuration,
                            const ExtensionDirectory& directory);
  }
}
