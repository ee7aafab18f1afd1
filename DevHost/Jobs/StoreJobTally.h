#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // What became of the instances of a job that stores them somewhere else (a modality, a peer,
    // a DICOMweb server), as its content says it: "InstancesCompleted", "InstancesFailed" and
    // "FailedInstances" (the archive's identifiers of those that failed, in order), kept up to
    // date at each call, and the reason of the first failure.
    class StoreJobTally
    {
    public:
      // `instanceIds` has one identifier per instance, in the order they are sent.
      StoreJobTally(Json::Value& content, const std::vector<std::string>& instanceIds);

      void AddStored();

      void AddFailed(size_t index, const std::string& reason);

      // Nothing more can be sent: every instance from `index` on, none of them confirmed, failed
      // with the transfer.
      void FailFrom(size_t index);

      unsigned int GetFailed() const { return failed_; }

      // When any instance failed, throws MorvaneException(ErrorCode_NetworkProtocol) "`before`N
      // of M instances were not stored`where` (first reason)".
      void ThrowIfFailed(const std::string& before, const std::string& where) const;

    private:
      Json::Value& content_;
      const std::vector<std::string>& instanceIds_;
      unsigned int completed_ = 0;
      unsigned int failed_ = 0;
      std::string firstFailure_;
    };
  }
}
