/*
 * Checks how a metrics registry stores, filters and exports values, with time that moves only when
 * a test says so. Values go in through setters, increments, timers and shared counters, and come
 * back through ParseExport, which reads the exported text and fails the running test on a
 * malformed or misordered line. Since timestamps come from the injected clock, windows and
 * durations are compared exactly and without sleeping. The refusal test passes no clock, as it
 * checks no times.
 */
#include "ExpectThrows.h"
#include "MetricsRegistry.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/math/policies/error_handling.hpp>
#include <boost/regex.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace Morvane;

namespace
{
  // A clock the test moves by hand.
  class ManualClock
  {
  public:
    boost::posix_time::ptime now_ =
      boost::posix_time::ptime(boost::gregorian::date(2024, 3, 1), boost::posix_time::seconds(10));

    // The returned function holds a pointer to this object, so the clock must outlive the registry
    // that calls it; tests declare the clock first for that reason. A later Advance is seen at
    // once by a registry already built.
    MetricsRegistry::Clock Get()
    {
      return [this] { return now_; };
    }

    void Advance(int seconds) { now_ += boost::posix_time::seconds(seconds); }

    // Counted from 1970-01-01 in the unit of the exported timestamps, so that a test can compare
    // the two directly: Advance(3) raises it by 3000.
    int64_t Milliseconds() const
    {
      return (now_ - boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1)))
        .total_milliseconds();
    }
  };

  // The value stays as text so that tests check its exact formatting, "3" and not "3.0".
  struct Sample
  {
    std::string value;
    int64_t timestamp;
  };

  // Reads the exposition text back: one "name value timestamp" per line, nothing else.
  std::map<std::string, Sample> ParseExport(MetricsRegistry& registry)
  {
    std::string text;
    registry.ExportPrometheusText(text);

    // The line end is part of the pattern, so a last line without one stays unmatched and fails
    // the size check at the end.
    static const boost::regex kLine("([a-zA-Z_:][a-zA-Z0-9_:]*) ([^ \n]+) ([0-9]+)\n");
    std::map<std::string, Sample> samples;
    std::string previous;

    boost::sregex_iterator it(text.begin(), text.end(), kLine), end;
    size_t covered = 0;
    for (; it != end; ++it)
    {
      // A regex iterator skips text that does not match. Requiring each match to start where the
      // previous one ended turns skipped text into a failure.
      EXPECT_EQ(covered, static_cast<size_t>(it->position())) << "stray text in: " << text;
      covered = it->position() + it->length();
      const std::string name = (*it)[1];
      // The comparison is strict, so a name exported twice fails too. The first name is compared
      // with the empty string, which sorts before any name the pattern accepts.
      EXPECT_LT(previous, name) << "not in ascending order";
      previous = name;
      samples[name] = Sample{(*it)[2], std::stoll((*it)[3])};
    }
    // Catches text after the last match, and text without any match, for which the loop body does
    // not run.
    EXPECT_EQ(text.size(), covered) << text;
    return samples;
  }
}

TEST(MetricsRegistry, ExportsEveryValueWithItsTimeInOrderOfNames)
{
  ManualClock clock;
  MetricsRegistry registry(clock.Get());

  // Registered but given no value, so it must have no line in the export: five names are used here
  // and four samples are expected.
  registry.Register("never_updated", MetricsUpdatePolicy_Directly, MetricsDataType_Integer);
  registry.SetIntegerValue("b_integer", -42);
  registry.SetFloatValue("a_float", 1.5f);
  clock.Advance(3);
  registry.IncrementIntegerValue("c_counter", 5);
  registry.IncrementIntegerValue("c_counter", 2);
  registry.SetFloatValue("b_integer", 2.5f);  // rounded on an integer item, halves away from zero
  registry.SetIntegerValue("d_float_from_integer", 3, MetricsUpdatePolicy_Directly);

  std::map<std::string, Sample> samples = ParseExport(registry);
  ASSERT_EQ(4u, samples.size());
  EXPECT_EQ(0u, samples.count("never_updated"));
  EXPECT_EQ("1.5", samples["a_float"].value);
  // The float was written before the clock moved by 3 seconds; the export gives the time of the
  // write, not that of the export.
  EXPECT_EQ(clock.Milliseconds() - 3000, samples["a_float"].timestamp);
  // 2.5 replaces -42 and rounds to 3, and the timestamp moves to this second write.
  EXPECT_EQ("3", samples["b_integer"].value);
  EXPECT_EQ(clock.Milliseconds(), samples["b_integer"].timestamp);
  // The first increment creates the item with 5 and the second adds 2.
  EXPECT_EQ("7", samples["c_counter"].value);
  EXPECT_EQ("3", samples["d_float_from_integer"].value);

  EXPECT_EQ(MetricsDataType_Float, registry.GetDataType("a_float"));
  EXPECT_EQ(MetricsDataType_Integer, registry.GetDataType("c_counter"));
  EXPECT_EQ(MetricsUpdatePolicy_Directly, registry.GetUpdatePolicy("c_counter"));
}

TEST(MetricsRegistry, WindowedPoliciesKeepTheExtremeUntilItIsOld)
{
  // The same steps serve maximum and minimum. `worse` is refused while the stored value is fresh
  // and `better` is taken at once: against a stored 5, a maximum has 3 as worse and 8 as better,
  // and a minimum has them swapped.
  const struct
  {
    MetricsUpdatePolicy policy;
    int64_t first;
    int64_t worse;
    int64_t better;
    // Age in seconds at which a worse value gets in, one more than the policy's own length.
    int window;
  } cases[] = {
    {MetricsUpdatePolicy_MaxOver10Seconds, 5, 3, 8, 11},
    {MetricsUpdatePolicy_MaxOver1Minute, 5, 3, 8, 61},
    {MetricsUpdatePolicy_MinOver10Seconds, 5, 8, 3, 11},
    {MetricsUpdatePolicy_MinOver1Minute, 5, 8, 3, 61},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.policy);
    ManualClock clock;
    MetricsRegistry registry(clock.Get());

    registry.SetIntegerValue("m", c.first, c.policy);
    const int64_t firstTime = clock.Milliseconds();
    EXPECT_EQ(c.policy, registry.GetUpdatePolicy("m"));

    registry.SetIntegerValue("m", c.worse, c.policy);  // within the window: kept, time included
    // For the ten-second maximum this makes the stored 5 ten seconds old, and 3 is still refused;
    // one second more and 3 replaces it.
    clock.Advance(c.window - 1);
    registry.SetIntegerValue("m", c.worse, c.policy);
    EXPECT_EQ(std::to_string(c.first), ParseExport(registry)["m"].value);
    EXPECT_EQ(firstTime, ParseExport(registry)["m"].timestamp);

    clock.Advance(1);  // the stored value is now exactly `window` seconds old
    registry.SetIntegerValue("m", c.worse, c.policy);
    EXPECT_EQ(std::to_string(c.worse), ParseExport(registry)["m"].value);

    registry.SetIntegerValue("m", c.better, c.policy);  // a better value always goes in
    EXPECT_EQ(std::to_string(c.better), ParseExport(registry)["m"].value);
    EXPECT_EQ(clock.Milliseconds(), ParseExport(registry)["m"].timestamp);

    // An increment ignores the policy.
    registry.IncrementIntegerValue("m", c.worse - c.better);
    // For a maximum, 8 + (3 - 8) gives 3, a value that a setter would have refused because the 8
    // is fresh.
    EXPECT_EQ(std::to_string(c.worse), ParseExport(registry)["m"].value);
  }

  // The example of the documentation: 5 then 3 within a second keeps 5; 3 again twelve seconds
  // after the 5 stores 3. The same on a float item.
  ManualClock clock;
  MetricsRegistry registry(clock.Get());
  registry.SetFloatValue("f", 5, MetricsUpdatePolicy_MaxOver10Seconds);
  registry.SetFloatValue("f", 3, MetricsUpdatePolicy_MaxOver10Seconds);
  EXPECT_EQ("5", ParseExport(registry)["f"].value);
  clock.Advance(12);
  registry.SetFloatValue("f", 3, MetricsUpdatePolicy_MaxOver10Seconds);
  EXPECT_EQ("3", ParseExport(registry)["f"].value);
}

TEST(MetricsRegistry, RefusalsAndDisabledRegistry)
{
  MetricsRegistry registry;
  registry.Register("x", MetricsUpdatePolicy_Directly, MetricsDataType_Float);
  ExpectMorvaneError(
    ErrorCode_BadSequenceOfCalls, "Cannot register twice the same metrics: x",
    [&] { registry.Register("x", MetricsUpdatePolicy_Directly, MetricsDataType_Integer); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] {
    registry.Register("y", MetricsUpdatePolicy_Directly, static_cast<MetricsDataType>(2));
  });
  ExpectMorvaneError(ErrorCode_InexistentItem, [&] { registry.GetUpdatePolicy("absent"); });
  ExpectMorvaneError(ErrorCode_InexistentItem, [&] { registry.GetDataType("absent"); });

  // Values that no 64-bit integer holds raise the rounding library's error on an integer item.
  registry.Register("i", MetricsUpdatePolicy_Directly, MetricsDataType_Integer);
  // The three cover not-a-number, infinity and a finite value far above the largest 64-bit
  // integer, about 9.2e18.
  for (float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f})
  {
    EXPECT_THROW(registry.SetFloatValue("i", bad), boost::math::rounding_error) << bad;
  }

  registry.SetIntegerValue("i", 1);
  registry.SetEnabled(false);
  EXPECT_FALSE(registry.IsEnabled());
  // Filled beforehand to show that a disabled export empties its output instead of leaving it
  // alone.
  std::string text = "stale";
  registry.ExportPrometheusText(text);
  EXPECT_EQ("", text);

  registry.SetIntegerValue("i", 2);
  registry.IncrementIntegerValue("new", 1);
  {
    // The timer starts and ends while the registry is disabled, so its destructor must not create
    // an item.
    MetricsRegistry::Timer timer(registry, "timer");
  }
  registry.SetEnabled(true);

  std::map<std::string, Sample> samples = ParseExport(registry);
  // The one sample is "i" with the value stored before disabling; "x" was registered but has no
  // value to export.
  EXPECT_EQ(1u, samples.size());  // nothing was created or changed while disabled
  EXPECT_EQ("1", samples["i"].value);
}

TEST(MetricsRegistry, TimersSharedCountersAndActiveCounters)
{
  ManualClock clock;
  MetricsRegistry registry(clock.Get());

  {
    // The elapsed milliseconds are written when the scope ends, so the export is read after the
    // closing brace.
    MetricsRegistry::Timer timer(registry, "duration_ms");
    clock.Advance(2);
  }
  EXPECT_EQ("2000", ParseExport(registry)["duration_ms"].value);
  EXPECT_EQ(MetricsUpdatePolicy_MaxOver10Seconds, registry.GetUpdatePolicy("duration_ms"));

  {
    MetricsRegistry::Timer timer(registry, "restarted_ms", MetricsUpdatePolicy_Directly);
    clock.Advance(5);
    // Starting again drops the first 5 seconds, hence 1000 below and not 6000.
    timer.Start();
    clock.Advance(1);
  }
  EXPECT_EQ("1000", ParseExport(registry)["restarted_ms"].value);

  // The direct policy lets a lower total replace a higher one; a windowed maximum would hide the
  // return to 0.
  MetricsRegistry::SharedMetrics shared(registry, "alive", MetricsUpdatePolicy_Directly);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
  {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; i++)
      {
        // Adds one for the length of the scope, while the export mixes reads with the other
        // threads' writes: 2000 rises and falls in all.
        MetricsRegistry::ActiveCounter counter(shared);
        std::string text;
        registry.ExportPrometheusText(text);
      }
    });
  }
  {
    // Held across the joins so that the total ends at 1. A total lost or published late by a
    // thread would show as another number.
    MetricsRegistry::ActiveCounter held(shared);
    for (std::thread& thread : threads)
    {
      thread.join();
    }
    EXPECT_EQ("1", ParseExport(registry)["alive"].value);  // every total was published in order
  }
  EXPECT_EQ("0", ParseExport(registry)["alive"].value);

  MetricsRegistry::SharedMetrics peak(registry, "peak", MetricsUpdatePolicy_MaxOver1Minute);
  peak.Add(3);
  peak.Add(-2);
  // The total went from 3 to 1, but 1 is the worse value within the minute.
  EXPECT_EQ("3", ParseExport(registry)["peak"].value);  // the counter's own policy applies
  EXPECT_EQ(MetricsUpdatePolicy_MaxOver1Minute, registry.GetUpdatePolicy("peak"));
}
