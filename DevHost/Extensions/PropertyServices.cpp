/*
 * Serves two simple requests of an extension: storing a text about itself in its own
 * LoadedExtension, and getting the text of the configuration from the environment. Both read a
 * record whose type follows from the service, and both refuse a null pointer before doing anything
 * else. Failures leave as exceptions.
 */
#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Extensions/LoadedExtension.h"

#include "Logging.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace Services
    {
      // The property belongs to the calling extension: a name that differs from the caller's
      // own is a mistake of the extension, reported but not allowed to touch another entry.
      void SetPluginProperty(ServiceEnvironment&, LoadedExtension& caller, const void* params)
      {
        const MorvanePluginSetPluginProperty& record =
          *static_cast<const MorvanePluginSetPluginProperty*>(params);
        HostMemory::CheckNotNull(record.value);

        // A null name is accepted without a warning and must be tested first, since the comparison
        // would read through it.
        if (record.plugin != nullptr && caller.GetName() != record.plugin)
        {
          LOG(WARNING) << "The extension \"" << caller.GetName()
                       << "\" set a property under the name \"" << record.plugin
                       << "\"; it is kept as its own";
        }

        switch (record.property)
        {
          case MorvanePluginProperty_Description:
            caller.SetDescription(record.value);
            break;
          case MorvanePluginProperty_RootUri:
            caller.SetRootUri(record.value);
            break;
          case MorvanePluginProperty_ExplorerScript:
            caller.SetExplorerScript(record.value);
            break;
          // Reached after the name check, so an unknown property under a foreign name still logs
          // the warning before it fails.
          default:
            throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
      }

      void GetConfiguration(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        const MorvanePluginRetrieveDynamicString& record =
          *static_cast<const MorvanePluginRetrieveDynamicString*>(params);
        // Checked before CopyString runs, so no text is made that could not be handed over.
        HostMemory::CheckNotNull(record.result);
        *record.result = HostMemory::CopyString(environment.configurationText);
      }
    }
  }
}
