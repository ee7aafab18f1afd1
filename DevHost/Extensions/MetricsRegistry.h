#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The metrics extensions record (service 31): the last value of each name, with the time it
    // was set. Safe to use from any thread.
    class MetricsRegistry
    {
    public:
      // type: MorvanePluginMetricsType (0 a plain value, 1 a duration in milliseconds).
      void Set(const std::string& name, float value, uint32_t type);

      // The Prometheus text exposition format: for each metric, in name order, a "# TYPE"
      // line and "name value timestamp" (milliseconds since the epoch). Characters a metric
      // name cannot hold become "_".
      std::string FormatPrometheus() const;

    private:
      struct Metric
      {
        float value;
        uint32_t type;
        int64_t timestamp;
      };

      mutable std::mutex mutex_;
      std::map<std::string, Metric> metrics_;
    };
  }
}
