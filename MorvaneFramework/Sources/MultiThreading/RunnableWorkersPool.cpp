/*
 * Runs queued objects on a fixed set of threads, one step at a time. Each worker takes an object
 * from the shared queue, runs one step, and puts the object back if more steps remain. An atomic
 * flag, shared by the workers, Add and Stop, ends the loops; Stop clears it before joining the
 * threads.
 */
#include "MultiThreading/RunnableWorkersPool.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "MultiThreading/SharedMessageQueue.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <new>
#include <vector>

namespace Morvane
{
  namespace
  {
    // Between two looks at the continue flag, at most.
    const int32_t kDequeueTimeoutMilliseconds = 100;

    // Owns the object for the length of the step. If the step returns false or throws, the object
    // was not moved away and is destroyed on return. The handlers keep a failing object from
    // ending the worker thread.
    void RunOneStep(SharedMessageQueue& queue, std::unique_ptr<IDynamicObject> object)
    {
      // Only RunnableWorkersPool::Add fills the queue, with runnables.
      IRunnableBySteps& runnable = static_cast<IRunnableBySteps&>(*object);

      try
      {
        if (runnable.Step())
        {
          // Do not touch `runnable` after this line: another worker may already be running or
          // destroying the object.
          queue.Enqueue(std::move(object));
        }
      }
      catch (MorvaneException& e)
      {
        LOG(ERROR) << "Exception while handling some runnable object: " << e.What();
      }
      catch (std::bad_alloc&)
      {
        LOG(ERROR) << "Not enough memory to handle some runnable object";
      }
      catch (std::exception& e)
      {
        LOG(ERROR) << "std::exception while handling some runnable object: " << e.what();
      }
      catch (...)
      {
        LOG(ERROR) << "Native exception while handling some runnable object";
      }
    }

    void WorkerLoop(const std::atomic<bool>& continue_, SharedMessageQueue& queue,
                    const std::string& name)
    {
      Logging::SetCurrentThreadName(name);

      while (continue_)
      {
        // The timeout lets an idle worker see the flag change, so it delays Stop by about 100 ms
        // at most.
        std::unique_ptr<IDynamicObject> object = queue.Dequeue(kDequeueTimeoutMilliseconds);
        if (object != nullptr)
        {
          RunOneStep(queue, std::move(object));
        }
      }
    }
  }

  struct RunnableWorkersPool::PImpl
  {
    std::atomic<bool> continue_;
    SharedMessageQueue queue_;
    std::vector<std::unique_ptr<boost::thread>> workers_;

    PImpl() : continue_(true) {}
  };

  RunnableWorkersPool::RunnableWorkersPool(size_t countWorkers, const std::string& name) :
    pimpl_(new PImpl)
  {
    // Zero is tested first, since subtracting 1 from it would wrap around. The highest index has
    // the most digits: a 15-character name allows 10 workers (15 + 1 = 16) but not 11, whose last
    // index is 10 (15 + 2 = 17).
    if (countWorkers == 0 || name.size() + std::to_string(countWorkers - 1).size() > 16)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    try
    {
      for (size_t i = 0; i < countWorkers; i++)
      {
        const std::string workerName = name + std::to_string(i);
        pimpl_->workers_.emplace_back(new boost::thread(
          [this, workerName] { WorkerLoop(pimpl_->continue_, pimpl_->queue_, workerName); }));
      }
    }
    catch (...)
    {
      // The destructor does not run when a constructor throws, so the threads must be joined here,
      // before the state they use is destroyed.
      Stop();  // the workers already started
      throw;
    }
  }

  RunnableWorkersPool::~RunnableWorkersPool()
  {
    // An exception leaving a destructor would terminate the program, so a failed join is only
    // logged.
    try
    {
      Stop();
    }
    catch (const std::exception& e)
    {
      LOG(ERROR) << "Cannot join the workers of a pool: " << e.what();
    }
    catch (...)
    {
      LOG(ERROR) << "Cannot join the workers of a pool";
    }
  }

  void RunnableWorkersPool::Add(std::unique_ptr<IRunnableBySteps> runnable)
  {
    if (!pimpl_->continue_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }

    pimpl_->queue_.Enqueue(std::move(runnable));
  }

  void RunnableWorkersPool::Stop()
  {
    // Must precede the joins, or the workers would keep looping and the joins would never return.
    pimpl_->continue_ = false;

    for (std::unique_ptr<boost::thread>& worker : pimpl_->workers_)
    {
      if (worker->joinable())
      {
        worker->join();
      }
    }

    pimpl_->workers_.clear();
  }
}
