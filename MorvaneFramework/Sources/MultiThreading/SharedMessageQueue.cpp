/*
 * Passes owned objects between threads through a deque guarded by one mutex. Objects always leave
 * from the front; the policy only decides at which end a new one enters. One condition variable
 * wakes consumers when an object arrives, the other wakes those waiting for the queue to become
 * empty.
 */
#include "MultiThreading/SharedMessageQueue.h"

#include "MorvaneException.h"

#include <chrono>

namespace Morvane
{
  SharedMessageQueue::SharedMessageQueue(unsigned int maxSize) : isFifo_(true), maxSize_(maxSize) {}

  SharedMessageQueue::~SharedMessageQueue() {}

  void SharedMessageQueue::Enqueue(std::unique_ptr<IDynamicObject> message)
  {
    if (message == nullptr)
    {
      throw MorvaneException(ErrorCode_NullPointer);
    }

    // Destroyed once the lock is released.
    std::unique_ptr<IDynamicObject> dropped;

    {
      std::unique_lock<std::mutex> lock(mutex_);

      // At the maximum, not beyond: the queue never holds more than maxSize_ objects.
      if (maxSize_ != 0 && queue_.size() >= maxSize_)
      {
        // The oldest object sits at the end opposite to insertion. With a maximum of 2, and A then
        // B queued, adding C turns [A, B] into [B, C] in FIFO mode, and [B, A] into [C, B] in LIFO
        // mode.
        if (isFifo_)
        {
          dropped = std::move(queue_.front());
          queue_.pop_front();
        }
        else
        {
          dropped = std::move(queue_.back());
          queue_.pop_back();
        }
      }

      if (isFifo_)
      {
        queue_.push_back(std::move(message));
      }
      else
      {
        queue_.push_front(std::move(message));
      }
    }

    elementAvailable_.notify_one();
  }

  std::unique_ptr<IDynamicObject> SharedMessageQueue::Dequeue(int32_t millisecondsTimeout)
  {
    std::unique_lock<std::mutex> lock(mutex_);

    // A loop, because a wait may end spuriously or another consumer may take the object first.
    // Each new wait starts with the full timeout again.
    while (queue_.empty())
    {
      // Negative values also mean no limit.
      if (millisecondsTimeout <= 0)
      {
        elementAvailable_.wait(lock);
      }
      else if (elementAvailable_.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout)) ==
                 std::cv_status::timeout &&
               queue_.empty())
      {
        // Emptiness is checked again after the timeout, so an object that arrived just at the
        // deadline is still returned.
        return nullptr;
      }
    }

    std::unique_ptr<IDynamicObject> message = std::move(queue_.front());
    queue_.pop_front();

    if (queue_.empty())
    {
      // Wakes all of them, since several threads may be in WaitEmpty at once.
      emptied_.notify_all();
    }

    return message;
  }

  bool SharedMessageQueue::WaitEmpty(int32_t millisecondsTimeout)
  {
    std::unique_lock<std::mutex> lock(mutex_);

    while (!queue_.empty())
    {
      if (millisecondsTimeout <= 0)
      {
        emptied_.wait(lock);
      }
      else if (emptied_.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout)) ==
                 std::cv_status::timeout &&
               !queue_.empty())
      {
        return false;
      }
    }

    return true;
  }

  void SharedMessageQueue::Clear()
  {
    // Declared outside the locked block so that the objects are destroyed after the mutex is
    // released. Their destructors may be slow, or may use this queue, which would deadlock under
    // the lock.
    Queue cleared;

    {
      std::unique_lock<std::mutex> lock(mutex_);
      cleared.swap(queue_);
    }

    emptied_.notify_all();
  }

  size_t SharedMessageQueue::GetSize()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Other threads may change the size as soon as the lock is released.
    return queue_.size();
  }

  bool SharedMessageQueue::IsFifoPolicy()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return isFifo_;
  }

  bool SharedMessageQueue::IsLifoPolicy()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return !isFifo_;
  }

  void SharedMessageQueue::SetFifoPolicy()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Affects later insertions only; objects already queued keep their places.
    isFifo_ = true;
  }

  void SharedMessageQueue::SetLifoPolicy()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    isFifo_ = false;
  }
}
