#pragma once

#include "Cache/LeastRecentlyUsedIndex.h"
#include "IDynamicObject.h"

#include <boost/thread/recursive_mutex.hpp>

#include <list>
#include <map>
#include <memory>
#include <string>

namespace Morvane
{
  // Objects under identifiers it generates, at most a fixed number of them: adding one more
  // destroys the least recently accessed. Any thread may call any member; an Accessor holds the
  // archive's lock for its whole life, so nobody can destroy the object it gives while it lives
  // (and every other thread waits for it: keep accessors short).
  class SharedArchive
  {
  private:
    size_t maxSize_;
    boost::recursive_mutex mutex_;
    std::map<std::string, std::unique_ptr<IDynamicObject>> archive_;
    LeastRecentlyUsedIndex<std::string> lru_;

    // Under the mutex.
    void RemoveInternal(const std::string& id);

  public:
    // 0 throws ErrorCode_ParameterOutOfRange.
    explicit SharedArchive(size_t maxSize);

    SharedArchive(const SharedArchive&) = delete;
    SharedArchive& operator=(const SharedArchive&) = delete;

    // Takes the object (a null one throws ErrorCode_NullPointer) and returns its new identifier,
    // a random UUID.
    std::string Add(std::unique_ptr<IDynamicObject> object);

    // Destroys the object; an absent identifier is ignored.
    void Remove(const std::string& id);

    // Every identifier in ascending order.
    void List(std::list<std::string>& items);

    class Accessor
    {
    private:
      boost::recursive_mutex::scoped_lock lock_;
      IDynamicObject* item_;

    public:
      // Makes the identifier the most recently accessed when it is present.
      Accessor(SharedArchive& archive, const std::string& id);

      Accessor(const Accessor&) = delete;
      Accessor& operator=(const Accessor&) = delete;

      bool IsValid() const { return item_ != nullptr; }

      // On an invalid accessor, ErrorCode_BadSequenceOfCalls.
      IDynamicObject& GetItem() const;
    };
  };
}
