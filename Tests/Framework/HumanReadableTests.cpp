/*
 * Checks the texts for sizes, durations and transfer speeds, and the two timers that use them or
 * log elapsed time. Formatting is compared with fixed tables, while a sleep gives the timers a
 * lower bound, as a busy machine can only lengthen it. The logger is observed through captured
 * warnings.
 */
#include "ElapsedTimer.h"
#include "LogCapture.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <chrono>

#include <unistd.h>

using namespace Morvane;

TEST(HumanReadable, FileSizesDurationsAndSpeeds)
{
  // The unit changes at powers of 1024 and is chosen before rounding: 1048575 is one byte short of
  // a megabyte, so it stays in KB and 1023.999 is shown as 1024.00.
  const struct
  {
    uint64_t bytes;
    const char* text;
  } sizes[] = {
    {0, "0bytes"},          {1023, "1023bytes"},
    {1024, "1.00KB"},       {1536, "1.50KB"},
    {1048575, "1024.00KB"},  // rounding, not a unit change
    {1048576, "1.00MB"},    {5ull << 30, "5.00GB"},
    {3ull << 40, "3.00TB"}, {2048ull << 40, "2048.00TB"},  // no unit above TB
  };
  for (const auto& c : sizes)
  {
    EXPECT_EQ(c.text, Toolbox::GetHumanFileSize(c.bytes)) << c.bytes;
  }

  // Nanoseconds change to microseconds at 1024, but the division is by 1000, hence 1.02us for
  // 1024. Seconds are the largest unit.
  const struct
  {
    uint64_t nanoseconds;
    const char* text;
  } durations[] = {
    {0, "0ns"},          {1000, "1000ns"},  // nanoseconds up to 1023, as sizes
    {1023, "1023ns"},    {1024, "1.02us"},         {1500, "1.50us"},
    {2500000, "2.50ms"}, {3000000000ull, "3.00s"}, {7200000000000ull, "7200.00s"},
  };
  for (const auto& c : durations)
  {
    EXPECT_EQ(c.text, Toolbox::GetHumanDuration(c.nanoseconds)) << c.nanoseconds;
  }

  // Speeds count bits in steps of 1000: 125 bytes in one second are 1000 bits, so 1.00kbps, and
  // one byte in three seconds is 8 / 3 = 2.66667bps.
  const struct
  {
    uint64_t bytes;
    uint64_t nanoseconds;
    const char* text;
  } speeds[] = {
    {100, 1000000000, "800bps"},
    {1, 3000000000ull, "2.66667bps"},  // default formatting below 1000
    {125, 1000000000, "1.00kbps"},
    {125000, 1000000000, "1.00Mbps"},
    {250000000, 1000000000, "2.00Gbps"},
    {250000000000ull, 1000000000, "2000.00Gbps"},
  };
  for (const auto& c : speeds)
  {
    EXPECT_EQ(c.text, Toolbox::GetHumanTransferSpeed(false, c.bytes, c.nanoseconds));
  }

  // The size uses 1024 and the speed 1000: 1048576 bytes are 8388608 bits, and over two seconds
  // 4194304 bits per second, so 4.19Mbps.
  EXPECT_EQ("1.00MB in 2.00s = 4.19Mbps",
            Toolbox::GetHumanTransferSpeed(true, 1048576, 2000000000));
}

TEST(ElapsedTimer, MeasuresAndRestarts)
{
  Toolbox::ElapsedTimer timer;
  usleep(20000);
  const uint64_t micro = timer.GetElapsedMicroseconds();
  EXPECT_GE(micro, 20000u);
  EXPECT_GE(timer.GetElapsedMilliseconds(), 20u);
  // micro was read earlier and is cut to whole microseconds, so this later reading cannot be below
  // it.
  EXPECT_GE(timer.GetElapsedNanoseconds(), micro * 1000);
  EXPECT_TRUE(
    boost::regex_match(timer.GetHumanElapsedDuration(), boost::regex("[0-9]+\\.[0-9]{2}(ms|s)")))
    << timer.GetHumanElapsedDuration();
  EXPECT_TRUE(Toolbox::StartsWith(timer.GetHumanTransferSpeed(true, 1024), "1.00KB in "));

  // What it measures after a restart is bounded by the time since just before the restart, and
  // a millisecond for the two clocks' resolutions; not by the 20 ms slept above, which a thread
  // on a busy machine may wait between two lines.
  const auto beforeRestart = std::chrono::steady_clock::now();
  timer.Restart();
  const uint64_t afterRestart = timer.GetElapsedMicroseconds();
  const auto bound = std::chrono::duration_cast<std::chrono::microseconds>(
    std::chrono::steady_clock::now() - beforeRestart);
  EXPECT_LE(afterRestart, static_cast<uint64_t>(bound.count()) + 1000);
}

TEST(ElapsedTimeLogger, WritesOneWarningAtStopOrDestruction)
{
  const boost::regex line("ELAPSED TIMER: (.*) \\(([0-9]+) us\\)");

  LogCapture log;
  {
    Toolbox::ElapsedTimeLogger logger("stopped");
    usleep(2000);
    // The destructor runs right after this and must not log again, or there would be three
    // warnings instead of two.
    logger.StopAndLog();
  }
  {
    Toolbox::ElapsedTimeLogger logger("destroyed");
  }

  // The vector has to stay alive during the checks, as boost::smatch keeps iterators into the
  // string it searched.
  const std::vector<std::string> warnings = log.WarningLines();
  ASSERT_EQ(2u, warnings.size());

  boost::smatch what;
  ASSERT_TRUE(boost::regex_search(warnings[0], what, line)) << warnings[0];
  EXPECT_EQ("stopped", what[1]);
  EXPECT_GE(std::stoull(what[2]), 2000u);
  ASSERT_TRUE(boost::regex_search(warnings[1], what, line)) << warnings[1];
  EXPECT_EQ("destroyed", what[1]);
}
