#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdint.h>
#include <string>

namespace Morvane
{
  // How a new value combines with the one stored.
  enum MetricsUpdatePolicy : uint32_t
  {
    MetricsUpdatePolicy_Directly = 0,  // every update replaces the value
    MetricsUpdatePolicy_MaxOver10Seconds =
      1,  // a larger value, or any once the stored one is 11 s old
    MetricsUpdatePolicy_MaxOver1Minute = 2,  // the same with 61 s
    MetricsUpdatePolicy_MinOver10Seconds =
      3,  // a smaller value, or any once the stored one is 11 s old
    MetricsUpdatePolicy_MinOver1Minute = 4  // the same with 61 s
  };

  enum MetricsDataType : uint32_t
  {
    MetricsDataType_Float = 0,   // 32-bit floating point
    MetricsDataType_Integer = 1  // signed 64-bit
  };

  // Named measurements of a running server, exported in the Prometheus text format
  // (MimeType_PrometheusText). Any thread may call any member.
  class MetricsRegistry
  {
  public:
    // The universal time, to the microsecond; replaceable so that windows can be checked
    // without waiting for them.
    typedef std::function<boost::posix_time::ptime()> Clock;

  private:
    class Item;

    bool enabled_;
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Item>> content_;

    // Under the mutex. Creates the item if needed; null when disabled.
    Item* GetItem(const std::string& name, MetricsUpdatePolicy policy, MetricsDataType type);

  public:
    MetricsRegistry();

    explicit MetricsRegistry(const Clock& clock);

    MetricsRegistry(const MetricsRegistry&) = delete;
    MetricsRegistry& operator=(const MetricsRegistry&) = delete;

    ~MetricsRegistry();

    // While disabled, updates are ignored and the export is empty.
    void SetEnabled(bool enabled);

    bool IsEnabled();

    // A name already present throws ErrorCode_BadSequenceOfCalls, a data type or policy outside
    // the enumerations ErrorCode_ParameterOutOfRange.
    void Register(const std::string& name, MetricsUpdatePolicy policy, MetricsDataType type);

    // Creates a float item with this policy if the name is new, then updates it with the
    // item's policy. On an integer item the value is rounded to the nearest integer, halves
    // away from zero; a value that no 64-bit integer can hold throws the rounding library's
    // boost::math::rounding_error.
    void SetFloatValue(const std::string& name, float value,
                       MetricsUpdatePolicy policy = MetricsUpdatePolicy_Directly);

    // The same with an integer item.
    void SetIntegerValue(const std::string& name, int64_t value,
                         MetricsUpdatePolicy policy = MetricsUpdatePolicy_Directly);

    // Creates an integer item updated directly if the name is new; adds delta to the value (a
    // value not set yet counts as 0), whatever the policy.
    void IncrementIntegerValue(const std::string& name, int64_t delta);

    // An unknown name throws ErrorCode_InexistentItem.
    MetricsUpdatePolicy GetUpdatePolicy(const std::string& name);

    MetricsDataType GetDataType(const std::string& name);

    // One line "<name> <value> <milliseconds since 1970 UTC>\n" per item that has a value, in
    // ascending order of names.
    void ExportPrometheusText(std::string& target);

    // A counter several users add to; each new total is published with the policy given here.
    class SharedMetrics
    {
    private:
      std::mutex mutex_;
      MetricsRegistry& registry_;
      std::string name_;
      MetricsUpdatePolicy policy_;
      int64_t value_;

    public:
      SharedMetrics(MetricsRegistry& registry, const std::string& name, MetricsUpdatePolicy policy);

      SharedMetrics(const SharedMetrics&) = delete;
      SharedMetrics& operator=(const SharedMetrics&) = delete;

      void Add(int64_t delta);
    };

    // Counts how many are alive: 1 more for the life of each.
    class ActiveCounter
    {
    private:
      SharedMetrics& metrics_;

    public:
      explicit ActiveCounter(SharedMetrics& metrics);

      ~ActiveCounter();

      ActiveCounter(const ActiveCounter&) = delete;
      ActiveCounter& operator=(const ActiveCounter&) = delete;
    };

    // Sets the integer metric to its own lifetime in milliseconds when destroyed (by default as
    // the maximum over 10 seconds), unless the registry was disabled when it started.
    class Timer
    {
    private:
      MetricsRegistry& registry_;
      std::string name_;
      MetricsUpdatePolicy policy_;
      bool active_;
      boost::posix_time::ptime start_;

    public:
      Timer(MetricsRegistry& registry, const std::string& name,
            MetricsUpdatePolicy policy = MetricsUpdatePolicy_MaxOver10Seconds);

      ~Timer();

      Timer(const Timer&) = delete;
      Timer& operator=(const Timer&) = delete;

      void Start();
    };
  };
}
