/*
 * Keeps pages behind raw pointers in a least recently used index, which this code owns and deletes
 * by hand. A hit moves the page to the front and returns its content. A miss evicts the oldest
 * page if the cache is full, asks the provider for the content, then registers the new page.
 */
#include "Cache/MemoryCache.h"

#include "Logging.h"

#include <memory>

namespace Morvane
{
  namespace Deprecated
  {
    struct MemoryCache::Page
    {
      std::string id_;
      std::unique_ptr<IDynamicObject> content_;
    };

    MemoryCache::MemoryCache(ICachePageProvider& provider, size_t cacheSize) :
      provider_(provider),
      cacheSize_(cacheSize)
    {
      if (cacheSize == 0)
      {
        // A cache of no page would drop every page it has just created.
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
    }

    MemoryCache::~MemoryCache()
    {
      index_.Clear([](Page* page) { delete page; });
    }

    IDynamicObject& MemoryCache::Access(const std::string& key)
    {
      Page* page = nullptr;
      if (index_.TryMakeMostRecent(key, page))
      {
        VLOG(1) << "Reusing a cache page";
        return *page->content_;
      }

      // Making room first keeps the count within cacheSize_; the evicted page stays lost if the
      // provider then throws.
      if (index_.GetSize() >= cacheSize_)
      {
        VLOG(1) << "Dropping the oldest cache page";
        Page* oldest = nullptr;
        index_.RemoveOldest(oldest);
        delete oldest;
      }

      std::unique_ptr<Page> created(new Page);
      created->id_ = key;
      created->content_ = provider_.Provide(key);
      if (created->content_ == nullptr)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }

      VLOG(1) << "Registering new data in a cache page";
      // `created` lets go only after Add succeeds, so a throw here frees the page.
      index_.Add(key, created.get());
      return *created.release()->content_;
    }

    void MemoryCache::Invalidate(const std::string& key)
    {
      Page* page = nullptr;
      if (index_.Contains(key, page))
      {
        VLOG(1) << "Invalidating a cache page";
        index_.Invalidate(key);
        delete page;
      }
    }
  }
}
