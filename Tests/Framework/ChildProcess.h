#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

namespace ChildProcessInternals
{
  // Collects the scenario's failures, prints them where the parent shows them (the child's
  // standard error) and reports through the exit code.
  [[noreturn]] inline void RunAndExit(const std::function<void()>& scenario)
  {
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
      scenario();
    }

    int failures = 0;
    for (int i = 0; i < results.size(); i++)
    {
      const ::testing::TestPartResult& result = results.GetTestPartResult(i);
      if (result.failed())
      {
        failures++;
        std::cerr << (result.file_name() != nullptr ? result.file_name() : "?") << ":"
                  << result.line_number() << ": " << result.message() << std::endl;
      }
    }
    std::exit(failures == 0 ? 0 : 1);
  }
}

// Runs a scenario in a fresh child process and expects it to pass there. For state that a process
// cannot go back on (plugin-mode logging, names of ended threads).
inline void ExpectInChildProcess(const std::function<void()>& scenario)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ChildProcessInternals::RunAndExit(scenario), ::testing::ExitedWithCode(0), "");
}
