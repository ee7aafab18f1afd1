// Times a block of code and records the duration as one of the host's metrics.

#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

namespace MorvanePlugins
{
  // Remembers the name and the time at construction; the destructor sends the elapsed whole
  // milliseconds to the host (service 31, timer type) and never throws. Lives on the stack of
  // one thread.
  class MetricsTimer
  {
  private:
    std::string name_;
    boost::posix_time::ptime start_;

  public:
    explicit MetricsTimer(const char* name);
    ~MetricsTimer();

    MetricsTimer(const MetricsTimer&) = delete;
    MetricsTimer& operator=(const MetricsTimer&) = delete;

    // The value the destructor sends for a timer started at `start` and ending at `end`.
    static float ElapsedMilliseconds(const boost::posix_time::ptime& start,
                                     const boost::posix_time::ptime& end);
  };
}
