/*
 * Keeps the list of extension callbacks and calls them when a resource changes. One mutex guards
 * the list, and it is held only while the list is changed or copied.
 */
#include "Extensions/ChangeCallbacks.h"

#include "Extensions/LoadedExtension.h"

#include "Enumerations.h"
#include "Logging.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    void ChangeCallbacks::Register(const LoadedExtension& owner,
                                   MorvanePluginOnChangeCallback callback)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back(Entry{&owner, callback});
    }

    void ChangeCallbacks::Unregister(const LoadedExtension& owner)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Removes every entry of this owner, however often it registered. Owners are compared by
      // address, so it must be the same object that was registered.
      entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                    [&owner](const Entry& entry) { return entry.owner == &owner; }),
                     entries_.end());
    }

    void ChangeCallbacks::Notify(MorvanePluginChangeType change, MorvanePluginResourceType level,
                                 const std::string& resourceId) const
    {
      // Works on a copy so that the mutex is free during the calls: a callback may register
      // another one without deadlock, and that one is first called at the next change.
      std::vector<Entry> entries;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        entries = entries_;
      }

      for (const Entry& entry : entries)
      {
        const MorvanePluginErrorCode code = entry.callback(change, level, resourceId.c_str());
        if (code != 0)
        {
          LOG(WARNING) << "The change callback of the extension \"" << entry.owner->GetName()
                       << "\" failed for change " << change << ": "
                       << EnumerationToString(static_cast<ErrorCode>(code));
        }
      }
    }
  }
}
