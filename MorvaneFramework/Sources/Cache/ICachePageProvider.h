#pragma once

#include "IDynamicObject.h"

#include <memory>
#include <string>

namespace Morvane
{
  namespace Deprecated
  {
    // Computes the content of a page of a Deprecated::MemoryCache. Not copyable.
    class ICachePageProvider
    {
    public:
      ICachePageProvider() = default;

      ICachePageProvider(const ICachePageProvider&) = delete;
      ICachePageProvider& operator=(const ICachePageProvider&) = delete;

      virtual ~ICachePageProvider() {}

      // A new object that the cache will own; may throw, which the cache passes on.
      virtual std::unique_ptr<IDynamicObject> Provide(const std::string& key) = 0;
    };
  }
}
