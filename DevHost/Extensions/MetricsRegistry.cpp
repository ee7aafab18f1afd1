/*
 * Keeps the last value set under each metric name and renders the whole set as text. Names are
 * rewritten before they become keys, so two names that end up equal share one entry and the later
 * call replaces the earlier. One mutex guards the map for both storing and rendering.
 */
#include "Extensions/MetricsRegistry.h"

#include <chrono>
#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::string MetricName(const std::string& name)
      {
        std::string result = name.empty() ? "_" : name;
        // For example "9a-b" becomes "_a_b": a digit is refused in first place but kept further
        // on.
        for (size_t i = 0; i < result.size(); i++)
        {
          const char c = result[i];
          const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
          const bool digit = (c >= '0' && c <= '9');
          if (!letter && !(digit && i > 0))
          {
            result[i] = '_';
          }
        }
        return result;
      }
    }

    void MetricsRegistry::Set(const std::string& name, float value, uint32_t type)
    {
      const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
      std::lock_guard<std::mutex> lock(mutex_);
      metrics_[MetricName(name)] = Metric{value, type, now};
    }

    std::string MetricsRegistry::FormatPrometheus() const
    {
      std::ostringstream text;
      // Held for the whole loop, so the text shows the map at one moment.
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& metric : metrics_)
      {
        text << "# TYPE " << metric.first << " gauge\n"
             << metric.first << " " << metric.second.value << " " << metric.second.timestamp
             << "\n";
      }
      return text.str();
    }
  }
}
