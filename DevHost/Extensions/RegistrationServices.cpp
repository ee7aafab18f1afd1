/*
 * Takes the callbacks that an extension offers and hands them to the part of the environment that
 * keeps them: change callbacks to `changes`, routes to `routes`. Each service reads its record,
 * refuses null pointers and registers the callback together with the calling extension. The two
 * route services also log the new route.
 */
#include "Extensions/Services.h"

#include "Extensions/ChangeCallbacks.h"
#include "Extensions/ExtensionRoutes.h"
#include "Extensions/HostMemory.h"
#include "Extensions/LoadedExtension.h"

#include "Logging.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace Services
    {
      void RegisterOnChangeCallback(ServiceEnvironment& environment, LoadedExtension& caller,
                                    const void* params)
      {
        const MorvanePluginOnChangeCallbackRecord& record =
          *static_cast<const MorvanePluginOnChangeCallbackRecord*>(params);
        // The cast is needed because a function pointer does not turn into a const void* by
        // itself.
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.callback));
        environment.changes->Register(caller, record.callback);
      }

      void RegisterRestCallback(ServiceEnvironment& environment, LoadedExtension& caller,
                                const void* params)
      {
        const MorvanePluginRestCallbackRecord& record =
          *static_cast<const MorvanePluginRestCallbackRecord*>(params);
        HostMemory::CheckNotNull(record.pathRegularExpression);
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.callback));
        environment.routes->Register(caller, record.pathRegularExpression, record.callback);
        // Logged after Register has returned, so a route that it refuses by throwing does not
        // appear as registered.
        CLOG(INFO, PLUGINS) << "The extension \"" << caller.GetName() << "\" registered the route "
                            << record.pathRegularExpression;
      }

      void RegisterChunkedRestCallback(ServiceEnvironment& environment, LoadedExtension& caller,
                                       const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginChunkedRestCallbackRecord*>(params);
        HostMemory::CheckNotNull(record.pathRegularExpression);
        // The record is passed on whole. Of its fields just the path is checked here, which the
        // log line below reads too.
        environment.routes->RegisterChunked(caller, record);
        CLOG(INFO, PLUGINS) << "The extension \"" << caller.GetName()
                            << "\" registered the chunked route " << record.pathRegularExpression;
      }
    }
  }
}
