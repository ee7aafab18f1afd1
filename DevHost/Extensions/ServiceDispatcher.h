#pragma once

#include "MorvaneCPlugin.h"

#include <mutex>
#include <set>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    struct Configuration;
    class ChangeCallbacks;
    class ExtensionRoutes;
    class JobEngine;
    class LoadedExtension;
    class MetricsRegistry;
    class RestGateway;

    // What the services reach. Owned by the host, which outlives every extension; the gateway
    // is set before the first extension is initialized.
    struct ServiceEnvironment
    {
      const Configuration* configuration = nullptr;
      std::string configurationText;  // the whole configuration as styled JSON (service 13)
      ExtensionRoutes* routes = nullptr;
      ChangeCallbacks* changes = nullptr;
      RestGateway* gateway = nullptr;
      MetricsRegistry* metrics = nullptr;  // service 31
      JobEngine* jobs = nullptr;           // services 9000 to 9002; null without an archive
    };

    // One function per service number. `params` is the caller's record (never null: the
    // dispatcher answers ErrorCode_NullPointer first). A function reports failure by throwing
    // MorvaneException; the dispatcher turns it into the code the extension receives.
    typedef void (*ServiceFunction)(ServiceEnvironment& environment, LoadedExtension& caller,
                                    const void* params);

    // Routes the services of every extension's context. Safe to call from any thread.
    class ServiceDispatcher
    {
    public:
      explicit ServiceDispatcher(ServiceEnvironment& environment);

      // 0, or the error code of the failure; never throws. An unknown service number answers
      // ErrorCode_NotImplemented and is logged the first time it is seen.
      MorvanePluginErrorCode Invoke(LoadedExtension& caller, int32_t service, const void* params);

    private:
      ServiceEnvironment& environment_;
      std::mutex unknownMutex_;
      std::set<int32_t> unknownServices_;
    };
  }
}
