/*
 * Answers searches by letting the index pick the resources, then shaping the rows as JSON or as
 * public identifiers. Each function holds mutex_ from the query to the last row read, so no
 * resource can be deleted through this archive between being found and being described. No match
 * is an empty array or list, not an error.
 */
#include "Archive/Archive.h"

#include "Archive/ArchiveJson.h"

// Finding resources: by query (tools/find), by identifying value (tools/lookup), by UID.
namespace Morvane
{
  namespace DevHost
  {
    void Archive::Find(Json::Value& target, const FindRequest& request)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // One read transaction spans the query and the reads that build the records, so all of them
      // see the same state of the database.
      SQLiteReadTransaction reading(index_.GetDatabase());
      std::vector<std::string> ids;
      index_.Find(ids, request);

      target = Json::arrayValue;
      for (const std::string& id : ids)
      {
        // requestedTags has an effect only on expanded answers; otherwise the answer is a plain
        // array of identifiers.
        if (request.expand)
        {
          ResourceRow row;
          // The result is not checked: the identifier was read from this index under the same
          // lock.
          index_.LookupResource(row, id);
          Json::Value record;
          BuildRecord(record, row, request.requestedTags);
          target.append(record);
        }
        else
        {
          target.append(id);
        }
      }
    }

    void Archive::Lookup(Json::Value& target, const std::string& value)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<ResourceRow> rows;
      index_.Lookup(rows, value);
      target = Json::arrayValue;
      for (const ResourceRow& row : rows)
      {
        target.append(ResourceReference(row));
      }
    }

    // Gives a list because nothing in the index makes a tag value unique: several studies may
    // carry the same UID, and the caller decides what to do then.
    bool Archive::LookupStudyByUid(std::vector<std::string>& studyIds,
                                   const std::string& studyInstanceUid)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<ResourceRow> rows;
      index_.LookupByTag(rows, ResourceLevel_Study, "StudyInstanceUID", studyInstanceUid);
      studyIds.clear();
      for (const ResourceRow& row : rows)
      {
        studyIds.push_back(row.publicId);
      }
      return !studyIds.empty();
    }

    bool Archive::LookupSeriesByUid(std::vector<std::string>& seriesIds,
                                    const std::string& seriesInstanceUid)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<ResourceRow> rows;
      index_.LookupByTag(rows, ResourceLevel_Series, "SeriesInstanceUID", seriesInstanceUid);
      seriesIds.clear();
      for (const ResourceRow& row : rows)
      {
        seriesIds.push_back(row.publicId);
      }
      return !seriesIds.empty();
    }
  }
}
