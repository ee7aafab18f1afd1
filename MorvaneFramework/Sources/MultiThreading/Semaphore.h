#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <stdint.h>

namespace Morvane
{
  // A counting semaphore: a number of available resources that threads take and give back.
  // Any thread may call any member.
  class Semaphore
  {
  private:
    unsigned int availableResources_;
    boost::mutex mutex_;
    boost::condition_variable released_;

  public:
    explicit Semaphore(unsigned int availableResources);

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    unsigned int GetAvailableResourcesCount();

    // Waits until `resourceCount` are available, then takes them all at once.
    void Acquire(unsigned int resourceCount = 1);

    // Takes them if they are available now; false (and nothing taken) otherwise.
    bool TryAcquire(unsigned int resourceCount = 1);

    void Release(unsigned int resourceCount = 1);
  };
}
