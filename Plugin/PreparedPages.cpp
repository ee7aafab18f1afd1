/*
 * Keeps one immutable page per resource in a process-wide map, with one mutex guarding both
 * lookups and changes. A miss releases the mutex while the page is made, then takes it again to
 * store the result.
 */
#include "PreparedPages.h"

#include <map>
#include <mutex>

namespace Lumora
{
  namespace
  {
    std::mutex preparedPagesMutex_;

    std::map<Morvane::EmbeddedResources::FileResourceId, std::shared_ptr<const PreparedPage>>&
    PreparedPages()
    {
      static std::map<Morvane::EmbeddedResources::FileResourceId,
                      std::shared_ptr<const PreparedPage>>
        pages;
      return pages;
    }
  }

  std::shared_ptr<const PreparedPage> GetPreparedPage(
    Morvane::EmbeddedResources::FileResourceId resource,
    const std::function<PreparedPage()>& prepare)
  {
    {
      std::lock_guard<std::mutex> lock(preparedPagesMutex_);
      const auto found = PreparedPages().find(resource);
      if (found != PreparedPages().end())
      {
        return found->second;
      }
    }

    // If prepare() throws, nothing is stored and the next request tries again.
    auto page = std::make_shared<const PreparedPage>(prepare());
    std::lock_guard<std::mutex> lock(preparedPagesMutex_);
    // emplace keeps an entry that another thread stored meanwhile, so both callers get the same
    // object.
    return PreparedPages().emplace(resource, std::move(page)).first->second;
  }

  void ForgetPreparedPages()
  {
    std::lock_guard<std::mutex> lock(preparedPagesMutex_);
    // Callers still holding a page keep it alive through their shared_ptr.
    PreparedPages().clear();
  }
}
