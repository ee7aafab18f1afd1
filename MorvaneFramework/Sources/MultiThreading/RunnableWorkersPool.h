#pragma once

#include "MultiThreading/IRunnableBySteps.h"

#include <memory>
#include <string>

namespace Morvane
{
  // A fixed number of worker threads that run queued objects step by step, from construction
  // until Stop (or destruction). An object is run by one worker at a time. Objects still queued
  // when the pool stops are destroyed with it, without their remaining steps. Add may be called
  // from any thread; Stop and the destructor from one thread, not from a worker.
  class RunnableWorkersPool
  {
  private:
    struct PImpl;
    std::unique_ptr<PImpl> pimpl_;

  public:
    // Workers are named `name` followed by their index from 0 (the log shows it); the longest
    // such name must fit in 16 characters. A count of 0, or a name too long, throws
    // ErrorCode_ParameterOutOfRange.
    RunnableWorkersPool(size_t countWorkers, const std::string& name);

    RunnableWorkersPool(const RunnableWorkersPool&) = delete;
    RunnableWorkersPool& operator=(const RunnableWorkersPool&) = delete;

    ~RunnableWorkersPool();

    // Takes the object (a null one throws ErrorCode_NullPointer); after Stop,
    // ErrorCode_BadSequenceOfCalls.
    void Add(std::unique_ptr<IRunnableBySteps> runnable);

    // Waits for every worker to finish its current step; a second call does nothing.
    void Stop();
  };
}
