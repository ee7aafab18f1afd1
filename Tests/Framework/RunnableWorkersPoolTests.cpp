/*
 * Drives a RunnableWorkersPool with instrumented objects and checks how often each is stepped,
 * when it is destroyed and what is logged when a step throws. Every Task reports into a Counters
 * owned by the test, and the tests poll those counters with Eventually because the work happens on
 * the pool's threads. Where objects are run, the Counters is declared outside the pool's scope, so
 * tasks still held by the pool can report their destruction before the totals are checked.
 */
#include "ExpectThrows.h"
#include "LogCapture.h"
#include "MultiThreading/RunnableWorkersPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Morvane;

namespace
{
  // Atomic because the workers update these while the test thread reads them.
  struct Counters
  {
    std::atomic<int> steps{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};  // a step that began while the same object was running
  };

  // Takes `remaining` more steps after the first, then says it is done; with `failure`, throws
  // that at its first step instead.
  class Task : public IRunnableBySteps
  {
  private:
    Counters& counters_;
    int remaining_;
    int failure_;
    // Set for the duration of a step. A step that throws leaves it set.
    std::atomic<bool> inStep_{false};

  public:
    Task(Counters& counters, int remaining, int failure = 0) :
      counters_(counters),
      remaining_(remaining),
      failure_(failure)
    {
    }

    virtual ~Task() override { counters_.destroyed++; }

    virtual bool Step() override
    {
      // Reading and setting the flag in one atomic operation matters: with a separate load and
      // store, two threads entering together could both see false.
      if (inStep_.exchange(true))
      {
        counters_.overlaps++;
      }
      // Counted before the switch, so a step that throws is still counted.
      counters_.steps++;

      switch (failure_)
      {
        case 1:
          throw MorvaneException(ErrorCode_InexistentFile);
        case 2:
          throw std::bad_alloc();
        case 3:
          throw std::runtime_error("broken");
        case 4:
          throw 42;
        default:
          break;
      }

      inStep_ = false;
      // The old value is compared, then decremented: with 3 it yields true at 3, 2 and 1 and false
      // at 0, which makes four steps.
      return remaining_-- > 0;
    }
  };

  // Polls every 10 ms, up to 1000 times, so a condition that never holds costs at least ten
  // seconds while one that holds returns at once.
  template <typename Condition>
  bool Eventually(Condition condition)
  {
    for (int i = 0; i < 1000; i++)
    {
      if (condition())
      {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
}

TEST(RunnableWorkersPool, RunsEachObjectUntilItIsDoneThenDestroysIt)
{
  Counters counters;
  {
    RunnableWorkersPool pool(3, "Workers");
    pool.Add(
      std::unique_ptr<IRunnableBySteps>(new Task(counters, 3)));  // true three times, then false
    // The destructor runs after the last step, so once it has been counted the step total is
    // final.
    ASSERT_TRUE(Eventually([&] { return counters.destroyed == 1; }));
    EXPECT_EQ(4, counters.steps);

    for (int i = 0; i < 50; i++)
    {
      // Gives each value from 0 to 4 to ten tasks, hence 50 first steps and 100 further ones.
      pool.Add(std::unique_ptr<IRunnableBySteps>(new Task(counters, i % 5)));
    }
    ASSERT_TRUE(Eventually([&] { return counters.destroyed == 51; }));
  }
  EXPECT_EQ(4 + 50 + (0 + 1 + 2 + 3 + 4) * 10, counters.steps);
  EXPECT_EQ(0, counters.overlaps);
}

TEST(RunnableWorkersPool, AFailingStepIsLoggedAndEndsOnlyItsObject)
{
  const struct
  {
    int failure;
    const char* line;
  } cases[] = {
    {1, "Exception while handling some runnable object: Inexistent file"},
    {2, "Not enough memory to handle some runnable object"},
    {3, "std::exception while handling some runnable object: broken"},
    {4, "Native exception while handling some runnable object"},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.line);
    LogCapture log;
    Counters counters;
    {
      // With a single worker, the second object can finish only if the exception did not take that
      // worker down.
      RunnableWorkersPool pool(1, "Failing");
      pool.Add(std::unique_ptr<IRunnableBySteps>(new Task(counters, 5, c.failure)));
      pool.Add(std::unique_ptr<IRunnableBySteps>(new Task(counters, 1)));
      ASSERT_TRUE(Eventually([&] { return counters.destroyed == 2; }));
    }
    EXPECT_EQ(1 + 2, counters.steps);  // the failing object stepped once, the other twice
    EXPECT_EQ(std::vector<std::string>{c.line}, log.Errors());
  }
}

TEST(RunnableWorkersPool, StopLeavesPendingWorkToBeDestroyedAndRefusesMore)
{
  Counters counters;
  {
    RunnableWorkersPool pool(2, "Stopping");
    for (int i = 0; i < 20; i++)
    {
      pool.Add(
        std::unique_ptr<IRunnableBySteps>(new Task(counters, 1000000)));  // practically endless
    }
    // Waits until work is really under way, so that Stop has running objects to interrupt.
    ASSERT_TRUE(Eventually([&] { return counters.steps > 100; }));

    pool.Stop();
    const int stepsAtStop = counters.steps;
    // Gives a worker that had survived Stop the time to change the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(stepsAtStop, counters.steps);  // every worker has ended
    EXPECT_EQ(0, counters.destroyed);        // the queue still holds them

    // The refused task is owned by the argument, so it is destroyed as the exception leaves and
    // adds one to the twenty.
    ExpectMorvaneError(ErrorCode_BadSequenceOfCalls,
                       [&] { pool.Add(std::unique_ptr<IRunnableBySteps>(new Task(counters, 0))); });
    pool.Stop();  // nothing more happens
  }
  EXPECT_EQ(21, counters.destroyed);  // the twenty with the pool, and the refused one
  EXPECT_EQ(0, counters.overlaps);
}

TEST(RunnableWorkersPool, RefusesNoWorkerAndNamesTooLong)
{
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [] { RunnableWorkersPool pool(0, "None"); });
  // The last worker of ten would be "FifteenLetters..9": 17 characters.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { RunnableWorkersPool pool(10, "FifteenLetters.."); });
  RunnableWorkersPool longest(10, "FifteenLetters.");  // "FifteenLetters.9": 16 characters
  longest.Stop();
}
