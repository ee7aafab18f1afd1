/*
 * Counts the stored and failed instances of a transfer and writes each change straight into the
 * job's content, which it holds by reference like the identifiers, so both must outlive it.
 */
#include "Jobs/StoreJobTally.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    StoreJobTally::StoreJobTally(Json::Value& content,
                                 const std::vector<std::string>& instanceIds) :
      content_(content),
      instanceIds_(instanceIds)
    {
      content_["InstancesCompleted"] = 0;
      content_["InstancesFailed"] = 0;
      content_["FailedInstances"] = Json::arrayValue;
    }

    void StoreJobTally::AddStored()
    {
      completed_++;
      content_["InstancesCompleted"] = completed_;
    }

    void StoreJobTally::AddFailed(size_t index, const std::string& reason)
    {
      failed_++;
      content_["InstancesFailed"] = failed_;
      content_["FailedInstances"].append(instanceIds_[index]);
      if (firstFailure_.empty())
      {
        firstFailure_ = reason;
      }
    }

    void StoreJobTally::FailFrom(size_t index)
    {
      // Derived from the total, so earlier failures are not counted twice: of 5 instances with 2
      // stored and 1 failed, FailFrom(3) gives 5 - 2 = 3 and lists the last two after the one
      // already there. This holds when every instance before `index` was reported.
      failed_ = static_cast<unsigned int>(instanceIds_.size()) - completed_;
      content_["InstancesFailed"] = failed_;
      for (size_t i = index; i < instanceIds_.size(); i++)
      {
        content_["FailedInstances"].append(instanceIds_[i]);
      }
    }

    void StoreJobTally::ThrowIfFailed(const std::string& before, const std::string& where) const
    {
      if (failed_ > 0)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               before + std::to_string(failed_) + " of " +
                                 std::to_string(instanceIds_.size()) +
                                 " instances were not stored" + where + " (" + firstFailure_ + ")",
                               false);
      }
    }
  }
}
