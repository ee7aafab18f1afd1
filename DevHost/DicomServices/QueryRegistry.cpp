/*
 * Keeps recent queries in memory under generated identifiers, dropping them by age and count
 * whenever one is added, fetched or listed. The map finds an entry and order_ tells its age; both
 * change together under the mutex.
 */
#include "DicomServices/QueryRegistry.h"

#include "MorvaneException.h"

#include <algorithm>
#include <random>

namespace Morvane
{
  namespace DevHost
  {
    // A maximum of 0 becomes 1, or Add would drop the query it had just stored.
    QueryRegistry::QueryRegistry(size_t maximumCount, std::chrono::seconds maximumAge) :
      maximumCount_(maximumCount == 0 ? 1 : maximumCount),
      maximumAge_(maximumAge),
      counter_(std::random_device{}() & 0xffff)
    {
    }

    // The caller must hold mutex_. Entries are appended as they are created, so checking the front
    // is enough.
    void QueryRegistry::DropExpired()
    {
      const auto now = std::chrono::steady_clock::now();
      while (!order_.empty() && (order_.size() > maximumCount_ ||
                                 now - queries_[order_.front()].created > maximumAge_))
      {
        queries_.erase(order_.front());
        order_.erase(order_.begin());
      }
    }

    std::string QueryRegistry::Add(std::shared_ptr<const StoredQuery> query)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      char id[32];
      snprintf(id, sizeof(id), "query-%08llx", static_cast<unsigned long long>(++counter_));
      queries_[id] = Entry{std::move(query), std::chrono::steady_clock::now()};
      order_.push_back(id);
      DropExpired();
      return id;
    }

    std::shared_ptr<const StoredQuery> QueryRegistry::Get(const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      DropExpired();
      auto found = queries_.find(id);
      if (found == queries_.end())
      {
        throw MorvaneException(ErrorCode_UnknownResource, "Unknown query: " + id, false);
      }
      // The shared pointer keeps the query alive for its reader even if it is dropped meanwhile.
      return found->second.query;
    }

    void QueryRegistry::Remove(const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queries_.erase(id) == 0)
      {
        throw MorvaneException(ErrorCode_UnknownResource, "Unknown query: " + id, false);
      }
      // An identifier left here would make DropExpired recreate an empty map entry through
      // operator[].
      order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    }

    std::vector<std::string> QueryRegistry::List()
    {
      std::lock_guard<std::mutex> lock(mutex_);
      DropExpired();
      return order_;
    }
  }
}
