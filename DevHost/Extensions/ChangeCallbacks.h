#pragma once

#include "MorvaneCPlugin.h"

#include <mutex>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    class LoadedExtension;

    // The change callbacks of extensions (service 1003). Notify runs on the host's change
    // thread; registration may happen at any time.
    class ChangeCallbacks
    {
    public:
      void Register(const LoadedExtension& owner, MorvanePluginOnChangeCallback callback);
      void Unregister(const LoadedExtension& owner);

      // Calls every callback once, in registration order; a non-zero answer is logged.
      void Notify(MorvanePluginChangeType change, MorvanePluginResourceType level,
                  const std::string& resourceId) const;

    private:
      struct Entry
      {
        const LoadedExtension* owner;
        MorvanePluginOnChangeCallback callback;
      };

      mutable std::mutex mutex_;
      std::vector<Entry> entries_;
    };
  }
}
