#pragma once

#include "Dicom/ResourceLevel.h"

#include <json/value.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // One answer of a remote C-FIND, in UTF-8, in the forms the routes answer.
    struct QueryAnswer
    {
      Json::Value tags;        // "gggg,eeee" -> {"Name", "Type", "Value"}
      Json::Value simplified;  // keyword -> value
    };

    // A C-FIND sent to a modality and its answers, kept for browsing and retrieving.
    struct StoredQuery
    {
      std::string modalityName;
      ResourceLevel level = ResourceLevel_Study;
      Json::Value query;  // as posted
      std::vector<QueryAnswer> answers;
    };

    // The stored queries of POST /modalities/{name}/query. At most `maximumCount` are kept and
    // none longer than `maximumAge`: adding one first drops the expired ones, then the oldest
    // beyond the count. Thread-safe; stored queries never change.
    class QueryRegistry
    {
    public:
      QueryRegistry(size_t maximumCount = 100,
                    std::chrono::seconds maximumAge = std::chrono::hours(1));

      std::string Add(std::shared_ptr<const StoredQuery> query);

      // Throw MorvaneException(ErrorCode_UnknownResource) for an unknown (or expired) id.
      std::shared_ptr<const StoredQuery> Get(const std::string& id);
      void Remove(const std::string& id);

      std::vector<std::string> List();

    private:
      struct Entry
      {
        std::shared_ptr<const StoredQuery> query;
        std::chrono::steady_clock::time_point created;
      };

      void DropExpired();

      size_t maximumCount_;
      std::chrono::seconds maximumAge_;
      std::mutex mutex_;
      std::map<std::string, Entry> queries_;
      std::vector<std::string> order_;  // oldest first
      uint64_t counter_;
    };
  }
}
