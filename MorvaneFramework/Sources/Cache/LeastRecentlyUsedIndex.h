#pragma once

#include "MorvaneException.h"

#include <list>
#include <unordered_map>
#include <utility>

namespace Morvane
{
  // The payload of an index that only orders its keys.
  struct NullType
  {
  };

  // Keys in the order of their last use, each with a payload: the most recent at the front,
  // the oldest at the back; every key at most once. Lookups and updates take constant time
  // (a hash map from key to a position in a linked list). Not thread-safe: its owner locks.
  template <typename Key, typename Payload = NullType>
  class LeastRecentlyUsedIndex
  {
  private:
    typedef std::list<std::pair<Key, Payload>> Queue;

    Queue queue_;
    std::unordered_map<Key, typename Queue::iterator> index_;

  public:
    LeastRecentlyUsedIndex() = default;

    LeastRecentlyUsedIndex(const LeastRecentlyUsedIndex&) = delete;
    LeastRecentlyUsedIndex& operator=(const LeastRecentlyUsedIndex&) = delete;

    // At the front. A key already present throws ErrorCode_BadSequenceOfCalls.
    void Add(const Key& key, const Payload& payload = Payload())
    {
      if (index_.find(key) != index_.end())
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }

      queue_.push_front(std::make_pair(key, payload));
      try
      {
        index_.emplace(key, queue_.begin());
      }
      catch (...)
      {
        queue_.pop_front();
        throw;
      }
    }

    // An absent key throws ErrorCode_InexistentItem.
    void MakeMostRecent(const Key& key)
    {
      typename std::unordered_map<Key, typename Queue::iterator>::iterator found = index_.find(key);
      if (found == index_.end())
      {
        throw MorvaneException(ErrorCode_InexistentItem);
      }

      queue_.splice(queue_.begin(), queue_, found->second);
    }

    // One lookup for the common "use it if it is there": false leaves `payload` untouched and
    // the order unchanged.
    bool TryMakeMostRecent(const Key& key, Payload& payload)
    {
      typename std::unordered_map<Key, typename Queue::iterator>::iterator found = index_.find(key);
      if (found == index_.end())
      {
        return false;
      }

      queue_.splice(queue_.begin(), queue_, found->second);
      payload = found->second->second;
      return true;
    }

    // Removes the key and gives back its payload. An absent key throws ErrorCode_InexistentItem.
    Payload Invalidate(const Key& key)
    {
      typename std::unordered_map<Key, typename Queue::iterator>::iterator found = index_.find(key);
      if (found == index_.end())
      {
        throw MorvaneException(ErrorCode_InexistentItem);
      }

      Payload payload = found->second->second;
      queue_.erase(found->second);
      index_.erase(found);
      return payload;
    }

    // Removes the oldest key and gives back the key and its payload. An empty index throws
    // ErrorCode_BadSequenceOfCalls.
    Key RemoveOldest(Payload& payload)
    {
      if (queue_.empty())
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }

      Key key = queue_.back().first;
      payload = queue_.back().second;
      index_.erase(key);
      queue_.pop_back();
      return key;
    }

    Key RemoveOldest()
    {
      Payload ignored;
      return RemoveOldest(ignored);
    }

    // The oldest key without removing it. An empty index throws ErrorCode_BadSequenceOfCalls.
    const Key& GetOldest() const
    {
      if (queue_.empty())
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }
      return queue_.back().first;
    }

    bool Contains(const Key& key) const { return index_.find(key) != index_.end(); }

    // False leaves `payload` untouched. Does not change the order.
    bool Contains(const Key& key, Payload& payload) const
    {
      typename std::unordered_map<Key, typename Queue::iterator>::const_iterator found =
        index_.find(key);
      if (found == index_.end())
      {
        return false;
      }

      payload = found->second->second;
      return true;
    }

    size_t GetSize() const { return index_.size(); }

    // Empties the index, oldest first, handing each payload to `release`: the destructor of an
    // owner whose payloads are pointers it owns. Never throws while `release` does not.
    template <typename Release>
    void Clear(Release release) noexcept
    {
      for (typename Queue::reverse_iterator it = queue_.rbegin(); it != queue_.rend(); ++it)
      {
        release(it->second);
      }
      queue_.clear();
      index_.clear();
    }

    bool IsEmpty() const { return index_.empty(); }
  };
}
