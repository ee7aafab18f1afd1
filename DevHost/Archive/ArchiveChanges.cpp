/*
 * Turns rows of the index's change log into the JSON a client polls. Both answers are built with
 * mutex_ held, so the listed changes and the sequence number beside them belong to the same
 * moment.
 */
#include "Archive/Archive.h"

#include "Archive/ArchiveJson.h"

// The change log as GET /changes answers it.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      Json::Value ChangeToJson(const ChangeRow& change)
      {
        Json::Value item;
        item["Seq"] = Json::Int64(change.seq);
        item["ChangeType"] = change.changeType;
        item["ResourceType"] = GetLevelName(change.level);
        item["ID"] = change.publicId;
        item["Path"] = ResourcePath(change.level, change.publicId);
        item["Date"] = change.date;
        return item;
      }
    }

    void Archive::GetChanges(Json::Value& target, int64_t since, int64_t limit)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<ChangeRow> changes;
      bool done = true;
      index_.GetChanges(changes, done, since, limit);
      target = Json::objectValue;
      target["Changes"] = Json::arrayValue;
      for (const ChangeRow& change : changes)
      {
        target["Changes"].append(ChangeToJson(change));
      }
      target["Done"] = done;
      // Last is the value to pass as the next since: with since 40, limit 2 and rows 41 to 43, the
      // page holds 41 and 42 and Last is 42. An empty page gives the newest number in the log.
      target["Last"] =
        Json::Int64(changes.empty() ? index_.GetLastChangeSeq() : changes.back().seq);
    }

    void Archive::GetLastChange(Json::Value& target)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = Json::objectValue;
      target["Changes"] = Json::arrayValue;
      ChangeRow change;
      // An empty log gives an empty Changes array and Last 0.
      if (index_.GetLastChange(change))
      {
        target["Changes"].append(ChangeToJson(change));
      }
      target["Done"] = true;
      target["Last"] = Json::Int64(index_.GetLastChangeSeq());
    }
  }
}
