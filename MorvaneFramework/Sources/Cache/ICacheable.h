#pragma once

#include <stdint.h>

namespace Morvane
{
  // A value that a memory cache can hold: it says how many bytes it occupies, which is what the
  // cache's maximum size is measured against. Not copyable.
  class ICacheable
  {
  public:
    ICacheable() = default;

    ICacheable(const ICacheable&) = delete;
    ICacheable& operator=(const ICacheable&) = delete;

    virtual ~ICacheable() {}

    // Must not change while the value is cached.
    virtual uint64_t GetMemoryUsage() const = 0;
  };
}
