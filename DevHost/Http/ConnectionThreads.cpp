#include "Http/ConnectionThreads.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    ConnectionThreads::ConnectionThreads(size_t kept, size_t maximum,
                                         std::chrono::milliseconds idleLife) :
      kept_(kept),
      maximum_(std::max(maximum, kept)),
      idleLife_(idleLife)
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (size_t i = 0; i < kept_; i++)
      {
        StartThread();
      }
    }

    ConnectionThreads::~ConnectionThreads()
    {
      shutdown();
    }

    void ConnectionThreads::StartThread()
    {
      threads_.emplace_back();
      idle_++;
      const std::list<std::thread>::iterator self = std::prev(threads_.end());
      *self = std::thread([this, self] { Work(self); });
    }

    void ConnectionThreads::enqueue(std::function<void()> task)
    {
      std::unique_lock<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      // Threads that were woken (or just started) but have not taken a task yet count as
      // idle, so each queued task beyond them needs a thread.
      if (tasks_.size() > idle_ && threads_.size() < maximum_)
      {
        StartThread();
      }
      wake_.notify_one();
      JoinEnded(lock);
    }

    void ConnectionThreads::shutdown()
    {
      std::list<std::thread> threads;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        shutdown_ = true;
        wake_.notify_all();
        // No thread ends on its own once shutdown_ is set, so threads_ no longer changes.
        threads.splice(threads.end(), threads_);
        threads.splice(threads.end(), ended_);
      }
      for (std::thread& thread : threads)
      {
        thread.join();
      }
    }

    size_t ConnectionThreads::GetThreadsCount()
    {
      std::unique_lock<std::mutex> lock(mutex_);
      return threads_.size();
    }

    void ConnectionThreads::Work(std::list<std::thread>::iterator self)
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Counted as idle from the start (StartThread) and whenever no task runs here.
      for (;;)
      {
        const bool woken =
          wake_.wait_for(lock, idleLife_, [this] { return shutdown_ || !tasks_.empty(); });
        if (!woken)
        {
          if (threads_.size() > kept_)
          {
            // Joined by the next enqueue or by shutdown; the handle moves, the thread ends.
            idle_--;
            ended_.splice(ended_.end(), threads_, self);
            return;
          }
          continue;
        }
        idle_--;
        if (tasks_.empty())
        {
          return;  // shut down, and every queued task has run
        }

        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // what the task holds goes before the lock is taken again
        lock.lock();
        idle_++;
      }
    }

    void ConnectionThreads::JoinEnded(std::unique_lock<std::mutex>& lock)
    {
      if (ended_.empty())
      {
        return;
      }
      std::list<std::thread> ended;
      ended.swap(ended_);
      lock.unlock();
      for (std::thread& thread : ended)
      {
        thread.join();
      }
      lock.lock();
    }
  }
}
