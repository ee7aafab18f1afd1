/*
 * Keeps named measurements in memory and writes them out as text lines with their times.
 * SetFloatValue and SetIntegerValue check the policy, take the registry's mutex, get the item from
 * GetItem and hand it the value with the clock's time; the item converts the value to its own type
 * and decides whether it replaces the stored one. The type and policy given when an item was
 * created stay in force, whatever later calls pass. The shared counter and the timer publish
 * through SetIntegerValue and hold references, so the registry must outlive them.
 */
#include "MetricsRegistry.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/math/special_functions/round.hpp>

namespace Morvane
{
  namespace
  {
    boost::posix_time::ptime UniversalTime()
    {
      return boost::posix_time::microsec_clock::universal_time();
    }

    // Seconds after which a value of a windowed policy no longer holds off a worse one.
    int64_t WindowSeconds(MetricsUpdatePolicy policy)
    {
      switch (policy)
      {
        case MetricsUpdatePolicy_MaxOver10Seconds:
        case MetricsUpdatePolicy_MinOver10Seconds:
          return 11;

        case MetricsUpdatePolicy_MaxOver1Minute:
        case MetricsUpdatePolicy_MinOver1Minute:
          return 61;

        default:
          // MetricsUpdatePolicy_Directly has no window; Replaces() returns before asking for one.
          return 0;
      }
    }

    bool IsMaximum(MetricsUpdatePolicy policy)
    {
      return (policy == MetricsUpdatePolicy_MaxOver10Seconds ||
              policy == MetricsUpdatePolicy_MaxOver1Minute);
    }

    void CheckPolicy(MetricsUpdatePolicy policy)
    {
      // The enumeration is unsigned and starts at 0, so the upper bound is enough. It relies on
      // this enumerator staying the last.
      if (policy > MetricsUpdatePolicy_MinOver1Minute)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
    }
  }

  // One measurement with its type and policy, both fixed at construction. It has no lock of its
  // own: the registry calls it with its mutex held. time_ means something only once hasValue_ is
  // true.
  class MetricsRegistry::Item
  {
  private:
    MetricsUpdatePolicy policy_;
    MetricsDataType type_;
    bool hasValue_;
    int64_t integer_;
    float float_;
    boost::posix_time::ptime time_;

    template <typename T>
    bool Replaces(T candidate, T stored, const boost::posix_time::ptime& now) const
    {
      if (policy_ == MetricsUpdatePolicy_Directly || !hasValue_)
      {
        return true;
      }

      const bool better = IsMaximum(policy_) ? (candidate > stored) : (candidate < stored);
      // Whole seconds are compared. With a maximum over 10 seconds and 50 stored at 0 s, 40 is
      // refused at 10.9 s (10 < 11) and accepted at 11 s. A refused or equal value does not renew
      // time_, so the window runs from the last accepted one.
      return better || (now - time_).total_seconds() >= WindowSeconds(policy_);
    }

  public:
    Item(MetricsUpdatePolicy policy, MetricsDataType type) :
      policy_(policy),
      type_(type),
      hasValue_(false),
      integer_(0),
      float_(0)
    {
    }

    MetricsUpdatePolicy GetPolicy() const { return policy_; }

    MetricsDataType GetType() const { return type_; }

    bool HasValue() const { return hasValue_; }

    void UpdateInteger(int64_t value, const boost::posix_time::ptime& now)
    {
      // Converted before the comparison, so the policy works on what would be stored. A float
      // holds integers exactly only up to 16777216; 16777217 becomes 16777216.
      if (type_ == MetricsDataType_Float)
      {
        UpdateFloat(static_cast<float>(value), now);
      }
      else if (Replaces(value, integer_, now))
      {
        integer_ = value;
        time_ = now;
        hasValue_ = true;
      }
    }

    void UpdateFloat(float value, const boost::posix_time::ptime& now)
    {
      // Each update method forwards only when the item has the other type, so the two cannot call
      // each other endlessly. 2.5 becomes 3 and -2.5 becomes -3 before the policy is applied.
      if (type_ == MetricsDataType_Integer)
      {
        // Throws boost::math::rounding_error for NaN, infinities and values beyond 64 bits.
        UpdateInteger(boost::math::llround(value), now);
      }
      else if (Replaces(value, float_, now))
      {
        float_ = value;
        time_ = now;
        hasValue_ = true;
      }
    }

    // Bypasses Replaces() and restarts the window. With a maximum policy and 50 stored, a delta of
    // -5 stores 45, after which 47 is accepted as larger.
    void Increment(int64_t delta, const boost::posix_time::ptime& now)
    {
      if (type_ == MetricsDataType_Float)
      {
        float_ = (hasValue_ ? float_ : 0) + static_cast<float>(delta);
      }
      else
      {
        integer_ = (hasValue_ ? integer_ : 0) + delta;
      }
      time_ = now;
      hasValue_ = true;
    }

    std::string FormatValue() const
    {
      // lexical_cast writes enough digits to read the same float back, whereas to_string would
      // print 0.0000001 as 0.000000.
      return (type_ == MetricsDataType_Integer ? std::to_string(integer_)
                                               : boost::lexical_cast<std::string>(float_));
    }

    // Needs an item that has a value, since time_ is not a date before that; the export checks
    // HasValue() first. Fractions of a millisecond are cut off.
    int64_t GetMillisecondsSinceEpoch() const
    {
      static const boost::posix_time::ptime kEpoch(boost::gregorian::date(1970, 1, 1));
      return (time_ - kEpoch).total_milliseconds();
    }
  };

  MetricsRegistry::MetricsRegistry() : MetricsRegistry(UniversalTime) {}

  MetricsRegistry::MetricsRegistry(const Clock& clock) : enabled_(true), clock_(clock) {}

  // Defined here because destroying the map's unique_ptr elements needs the complete Item class,
  // which the header only declares.
  MetricsRegistry::~MetricsRegistry() {}

  void MetricsRegistry::SetEnabled(bool enabled)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Items and their values are kept while disabled and are exported again after enabling.
    enabled_ = enabled;
  }

  bool MetricsRegistry::IsEnabled()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
  }

  // Works while the registry is disabled too. The new item has no value, so it stays out of the
  // export until its first update.
  void MetricsRegistry::Register(const std::string& name, MetricsUpdatePolicy policy,
                                 MetricsDataType type)
  {
    CheckPolicy(policy);
    if (type != MetricsDataType_Float && type != MetricsDataType_Integer)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    std::lock_guard<std::mutex> lock(mutex_);

    if (content_.find(name) != content_.end())
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls,
                             "Cannot register twice the same metrics: " + name);
    }

    content_[name].reset(new Item(policy, type));
  }

  MetricsRegistry::Item* MetricsRegistry::GetItem(const std::string& name,
                                                  MetricsUpdatePolicy policy, MetricsDataType type)
  {
    if (!enabled_)
    {
      return nullptr;
    }

    // For a new name the map inserts a null pointer, which the next lines fill. For a known name,
    // policy and type are ignored: an item registered as a maximum stays one even if a caller asks
    // for direct updates.
    std::unique_ptr<Item>& item = content_[name];
    if (item == nullptr)
    {
      item.reset(new Item(policy, type));
    }
    return item.get();
  }

  void MetricsRegistry::SetFloatValue(const std::string& name, float value,
                                      MetricsUpdatePolicy policy)
  {
    CheckPolicy(policy);
    std::lock_guard<std::mutex> lock(mutex_);

    Item* item = GetItem(name, policy, MetricsDataType_Float);
    if (item != nullptr)
    {
      // The clock runs with the mutex held, so a replacement clock must not call back into this
      // registry.
      item->UpdateFloat(value, clock_());
    }
  }

  void MetricsRegistry::SetIntegerValue(const std::string& name, int64_t value,
                                        MetricsUpdatePolicy policy)
  {
    CheckPolicy(policy);
    std::lock_guard<std::mutex> lock(mutex_);

    Item* item = GetItem(name, policy, MetricsDataType_Integer);
    if (item != nullptr)
    {
      item->UpdateInteger(value, clock_());
    }
  }

  void MetricsRegistry::IncrementIntegerValue(const std::string& name, int64_t delta)
  {
    std::lock_guard<std::mutex> lock(mutex_);

    // The direct policy serves only to create a new item; an existing one keeps its own.
    Item* item = GetItem(name, MetricsUpdatePolicy_Directly, MetricsDataType_Integer);
    if (item != nullptr)
    {
      item->Increment(delta, clock_());
    }
  }

  MetricsUpdatePolicy MetricsRegistry::GetUpdatePolicy(const std::string& name)
  {
    std::lock_guard<std::mutex> lock(mutex_);

    std::map<std::string, std::unique_ptr<Item>>::const_iterator found = content_.find(name);
    if (found == content_.end())
    {
      throw MorvaneException(ErrorCode_InexistentItem);
    }
    return found->second->GetPolicy();
  }

  MetricsDataType MetricsRegistry::GetDataType(const std::string& name)
  {
    std::lock_guard<std::mutex> lock(mutex_);

    std::map<std::string, std::unique_ptr<Item>>::const_iterator found = content_.find(name);
    if (found == content_.end())
    {
      throw MorvaneException(ErrorCode_InexistentItem);
    }
    return found->second->GetType();
  }

  void MetricsRegistry::ExportPrometheusText(std::string& target)
  {
    std::lock_guard<std::mutex> lock(mutex_);

    // Emptied before the test, so that a disabled registry does not leave the caller's old text in
    // place.
    target.clear();
    if (!enabled_)
    {
      return;
    }

    for (const auto& item : content_)
    {
      if (item.second->HasValue())
      {
        target += item.first + " " + item.second->FormatValue() + " " +
                  std::to_string(item.second->GetMillisecondsSinceEpoch()) + "\n";
      }
    }
  }

  MetricsRegistry::SharedMetrics::SharedMetrics(MetricsRegistry& registry, const std::string& name,
                                                MetricsUpdatePolicy policy) :
    registry_(registry),
    name_(name),
    policy_(policy),
    value_(0)
  {
  }

  void MetricsRegistry::SharedMetrics::Add(int64_t delta)
  {
    // Published under this counter's lock, so that two concurrent additions can never leave the
    // older total in the registry; the registry never calls back, so the order of the two
    // locks is fixed.
    std::lock_guard<std::mutex> lock(mutex_);
    // The total is kept here and goes on counting while the registry is disabled. After three
    // additions of 1 in that state, the first one after enabling publishes 4.
    value_ += delta;
    registry_.SetIntegerValue(name_, value_, policy_);
  }

  // The metric follows the policy of the shared counter: with a maximum over 10 seconds, a fall
  // from 5 to 4 is not stored until the 5 is 11 s old.
  MetricsRegistry::ActiveCounter::ActiveCounter(SharedMetrics& metrics) : metrics_(metrics)
  {
    metrics_.Add(1);
  }

  MetricsRegistry::ActiveCounter::~ActiveCounter()
  {
    // An exception leaving a destructor would end the program, so a failed update is only logged.
    try
    {
      metrics_.Add(-1);
    }
    catch (const std::exception& e)
    {
      LOG(ERROR) << "An active counter stays one too high: " << e.what();
    }
    catch (...)
    {
      LOG(ERROR) << "An active counter stays one too high";
    }
  }

  MetricsRegistry::Timer::Timer(MetricsRegistry& registry, const std::string& name,
                                MetricsUpdatePolicy policy) :
    registry_(registry),
    name_(name),
    policy_(policy)
  {
    CheckPolicy(policy);  // here rather than in the destructor, which must not throw
    Start();
  }

  MetricsRegistry::Timer::~Timer()
  {
    if (active_)
    {
      try
      {
        // Whole milliseconds, rounded down: 1.9996 s gives 1999. The policy then decides whether
        // this duration replaces the stored one.
        const int64_t elapsed = (registry_.clock_() - start_).total_milliseconds();
        registry_.SetIntegerValue(name_, elapsed, policy_);
      }
      catch (const std::exception& e)
      {
        LOG(ERROR) << "The timer of the metric \"" << name_ << "\" is lost: " << e.what();
      }
      catch (...)
      {
        LOG(ERROR) << "The timer of the metric \"" << name_ << "\" is lost";
      }
    }
  }

  // Calling it again restarts the measurement and reads the enabled state anew. The clock is read
  // last, so waiting for the registry's mutex is not counted. It is called without that mutex, so
  // timers on several threads may run a replacement clock at the same time.
  void MetricsRegistry::Timer::Start()
  {
    active_ = registry_.IsEnabled();
    start_ = registry_.clock_();
  }
}
