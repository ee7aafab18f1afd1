/*
 * Measures how long a scope runs: the constructor stores the UTC start time, and the destructor
 * computes the difference and hands it to the host under the stored name. A null name is stored as
 * an empty one.
 */
#include "MetricsTimer.h"

#include "PluginContext.h"

#include <MorvaneCPlugin.h>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace MorvanePlugins
{
  MetricsTimer::MetricsTimer(const char* name) :
    name_(name == nullptr ? "" : name),
    start_(boost::posix_time::microsec_clock::universal_time())
  {
  }


  float MetricsTimer::ElapsedMilliseconds(const boost::posix_time::ptime& start,
                                          const boost::posix_time::ptime& end)
  {
    // Whole milliseconds, the fraction dropped.
    return static_cast<float>((end - start).total_milliseconds());
  }


  MetricsTimer::~MetricsTimer()
  {
    // Destructors are noexcept by default, so an exception leaving this one would end the process.
    try
    {
      const float value =
        ElapsedMilliseconds(start_, boost::posix_time::microsec_clock::universal_time());
      MorvanePluginContext* context = GetGlobalContext();
      MorvanePluginSetMetricsValue record{name_.c_str(), value, MorvanePluginMetricsType_Timer};
      context->InvokeService(context, MorvanePluginService_SetMetricsValue, &record);
    }
    catch (...)
    {
      // Without a context the measure is lost; the timed code is not disturbed.
    }
  }
}
