#pragma once

#include "Cache/ICachePageProvider.h"
#include "Cache/LeastRecentlyUsedIndex.h"

#include <string>

namespace Morvane
{
  namespace Deprecated
  {
    // The older page cache: at most a fixed number of pages, each computed by the provider the
    // first time its key is accessed. Not thread-safe: its user serializes every call.
    class MemoryCache
    {
    private:
      struct Page;

      ICachePageProvider& provider_;
      size_t cacheSize_;
      LeastRecentlyUsedIndex<std::string, Page*> index_;

    public:
      // The provider is not owned and must outlive the cache. A size of 0 throws
      // ErrorCode_ParameterOutOfRange.
      MemoryCache(ICachePageProvider& provider, size_t cacheSize);

      MemoryCache(const MemoryCache&) = delete;
      MemoryCache& operator=(const MemoryCache&) = delete;

      ~MemoryCache();

      // The page's content, valid until the page is dropped or invalidated. A failure of the
      // provider leaves no page behind; a null content throws ErrorCode_NullPointer.
      IDynamicObject& Access(const std::string& key);

      void Invalidate(const std::string& key);
    };
  }
}
