#include "MultiThreading/Semaphore.h"

namespace Morvane
{
  Semaphore::Semaphore(unsigned int availableResources) : availableResources_(availableResources) {}

  unsigned int Semaphore::GetAvailableResourcesCount()
  {
    boost::mutex::scoped_lock lock(mutex_);
    return availableResources_;
  }

  void Semaphore::Acquire(unsigned int resourceCount)
  {
    boost::mutex::scoped_lock lock(mutex_);

    while (availableResources_ < resourceCount)
    {
      released_.wait(lock);
    }

    availableResources_ -= resourceCount;
  }

  bool Semaphore::TryAcquire(unsigned int resourceCount)
  {
    boost::mutex::scoped_lock lock(mutex_);

    if (availableResources_ < resourceCount)
    {
      return false;
    }

    availableResources_ -= resourceCount;
    return true;
  }

  void Semaphore::Release(unsigned int resourceCount)
  {
    {
      boost::mutex::scoped_lock lock(mutex_);
      availableResources_ += resourceCount;
    }

    // Every waiter checks again: waking only one could wake a thread that needs more than
    // what is there while another, content with less, keeps sleeping.
    released_.notify_all();
  }
}
