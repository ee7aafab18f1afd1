/*
 * Stores objects in a map by random identifier, with a second index that orders the same
 * identifiers by use. Add evicts the oldest entry when the archive is full, and an Accessor moves
 * its entry to the front. Both containers change together under one mutex, since eviction picks
 * from the index and erases from the map.
 */
#include "Cache/SharedArchive.h"

#include "Toolbox.h"

namespace Morvane
{
  SharedArchive::SharedArchive(size_t maxSize) : maxSize_(maxSize)
  {
    if (maxSize == 0)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }

  void SharedArchive::RemoveInternal(const std::string& id)
  {
    // The map is checked first because lru_.Invalidate throws on an absent key.
    std::map<std::string, std::unique_ptr<IDynamicObject>>::iterator found = archive_.find(id);
    if (found != archive_.end())
    {
      archive_.erase(found);
      lru_.Invalidate(id);
    }
  }

  std::string SharedArchive::Add(std::unique_ptr<IDynamicObject> object)
  {
    if (object == nullptr)
    {
      throw MorvaneException(ErrorCode_NullPointer);
    }

    boost::recursive_mutex::scoped_lock lock(mutex_);

    if (archive_.size() >= maxSize_)
    {
      // Throws ErrorCode_BadSequenceOfCalls if the index lost track of the objects.
      const std::string oldest = lru_.RemoveOldest();
      archive_.erase(oldest);
    }

    std::string id = Toolbox::GenerateUuid();
    RemoveInternal(id);  // a repeated identifier is astronomically unlikely, but never shared

    archive_[id] = std::move(object);
    lru_.Add(id);
    return id;
  }

  void SharedArchive::Remove(const std::string& id)
  {
    boost::recursive_mutex::scoped_lock lock(mutex_);
    RemoveInternal(id);
  }

  void SharedArchive::List(std::list<std::string>& items)
  {
    boost::recursive_mutex::scoped_lock lock(mutex_);

    items.clear();
    for (const auto& item : archive_)
    {
      items.push_back(item.first);
    }
  }

  // The lock is taken before the lookup and kept even when the identifier is absent. The mutex is
  // recursive, so the thread holding an accessor can still call Add or Remove, and either may
  // destroy the object item_ points to.
  SharedArchive::Accessor::Accessor(SharedArchive& archive, const std::string& id) :
    lock_(archive.mutex_),
    item_(nullptr)
  {
    std::map<std::string, std::unique_ptr<IDynamicObject>>::iterator found =
      archive.archive_.find(id);
    if (found != archive.archive_.end())
    {
      archive.lru_.MakeMostRecent(id);
      item_ = found->second.get();
    }
  }

  IDynamicObject& SharedArchive::Accessor::GetItem() const
  {
    if (item_ == nullptr)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return *item_;
  }
}
