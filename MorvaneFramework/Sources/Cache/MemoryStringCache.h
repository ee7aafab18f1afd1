#pragma once

#include "Cache/LeastRecentlyUsedIndex.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <set>
#include <string>

namespace Morvane
{
  // Strings under string keys, bounded by the sum of their lengths, the least recently used
  // going first. It also makes sure that one thread at a time computes a missing value: the
  // first to fetch an absent key becomes its loader, the others wait for that loader's Add (or
  // for the loader to give up). Any thread may call any member.
  class MemoryStringCache
  {
  private:
    class StringValue;

    boost::mutex mutex_;
    boost::condition_variable loadingFinished_;
    std::set<std::string> keysBeingLoaded_;
    uint64_t currentSize_;
    uint64_t maximumSize_;
    LeastRecentlyUsedIndex<std::string, StringValue*> index_;

    // Under the mutex.
    void Recycle(uint64_t targetSize);

    bool Fetch(std::string& value, const std::string& key);

    void Add(const std::string& key, const std::string& value);

    void ReleaseLoad(const std::string& key);

  public:
    MemoryStringCache();

    MemoryStringCache(const MemoryStringCache&) = delete;
    MemoryStringCache& operator=(const MemoryStringCache&) = delete;

    // No Accessor may be alive.
    ~MemoryStringCache();

    // One loading attempt. Fetch either copies a cached value out (true) or, when the key is
    // absent, makes this accessor the key's loader (false): the caller computes the value and
    // calls Add on the same accessor; if it does not, destroying the accessor lets the next
    // waiting thread load it. A thread must not fetch a key it is itself loading through
    // another accessor: it would wait for itself. Used by one thread.
    class Accessor
    {
    private:
      MemoryStringCache& cache_;
      bool owesKey_;
      std::string owedKey_;

      void ReleaseOwedKey();

    public:
      explicit Accessor(MemoryStringCache& cache);

      ~Accessor();

      Accessor(const Accessor&) = delete;
      Accessor& operator=(const Accessor&) = delete;

      bool Fetch(std::string& value, const std::string& key);

      void Add(const std::string& key, const std::string& value);

      void Add(const std::string& key, const char* data, size_t size);
    };

    // Removes the value if present and releases a pending load of the key.
    void Invalidate(const std::string& key);

    // 0 throws ErrorCode_ParameterOutOfRange; evicts the oldest until the content fits.
    void SetMaximumSize(uint64_t size);

    uint64_t GetMaximumSize();

    uint64_t GetCurrentSize();

    size_t GetNumberOfItems();
  };
}
