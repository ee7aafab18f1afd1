/*
 * Checks the metric that an extension hands over and passes it to the registry of the environment;
 * a null name or an unknown type throws before anything is stored.
 */
#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Extensions/MetricsRegistry.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace Services
    {
      void SetMetricsValue(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginSetMetricsValue*>(params);
        HostMemory::CheckNotNull(record.name);
        if (record.type != MorvanePluginMetricsType_Default &&
            record.type != MorvanePluginMetricsType_Timer)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
        // Checked after the record, so a mistake in the record is reported first.
        HostMemory::CheckNotNull(environment.metrics);
        environment.metrics->Set(record.name, record.value, record.type);
      }
    }
  }
}
