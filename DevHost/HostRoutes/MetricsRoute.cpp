/*
 * Registers a route that formats the metrics afresh on each request; the handler holds a
 * reference, so the registry must outlive it.
 */
#include "HostRoutes/HostRoutes.h"

#include "Extensions/MetricsRegistry.h"

namespace Morvane
{
  namespace DevHost
  {
    void RegisterMetricsRoute(RestRouter& router, const MetricsRegistry& metrics)
    {
      router.RegisterGet("/tools/metrics-prometheus",
                         [&metrics](RestAnswer& answer, const RestRequest&) {
                           answer.SetBody(metrics.FormatPrometheus(), "text/plain; version=0.0.4");
                         });
    }
  }
}
