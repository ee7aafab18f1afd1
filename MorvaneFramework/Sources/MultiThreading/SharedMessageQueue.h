#pragma once

#include "IDynamicObject.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdint.h>

namespace Morvane
{
  // A queue of owned objects between threads, first in first out (the default) or last in
  // first out. With a maximum size it holds at most that many: an object that arrives when the
  // queue is full destroys the oldest one (the next to leave in FIFO mode, the last in LIFO
  // mode). Any thread may call any member.
  class SharedMessageQueue
  {
  private:
    typedef std::deque<std::unique_ptr<IDynamicObject>> Queue;

    bool isFifo_;
    unsigned int maxSize_;
    Queue queue_;
    std::mutex mutex_;
    std::condition_variable elementAvailable_;
    std::condition_variable emptied_;

  public:
    // 0: no maximum.
    explicit SharedMessageQueue(unsigned int maxSize = 0);

    SharedMessageQueue(const SharedMessageQueue&) = delete;
    SharedMessageQueue& operator=(const SharedMessageQueue&) = delete;

    // Destroys what is still queued.
    ~SharedMessageQueue();

    // Takes the object (a null one throws ErrorCode_NullPointer) and wakes one consumer.
    void Enqueue(std::unique_ptr<IDynamicObject> message);

    // The next object, waiting for one if needed: without limit when `millisecondsTimeout` is
    // 0, else null once a wait of that long ended with the queue still empty.
    std::unique_ptr<IDynamicObject> Dequeue(int32_t millisecondsTimeout);

    // Waits until the queue is empty (0: without limit); false when a wait timed out.
    bool WaitEmpty(int32_t millisecondsTimeout);

    // Destroys every queued object and wakes those waiting for emptiness.
    void Clear();

    size_t GetSize();

    bool IsFifoPolicy();

    bool IsLifoPolicy();

    void SetFifoPolicy();

    void SetLifoPolicy();
  };
}
