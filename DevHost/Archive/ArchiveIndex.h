#pragma once

#include "Archive/FindRequest.h"
#include "Archive/SQLiteDatabase.h"
#include "Dicom/MainDicomTags.h"
#include "Dicom/ResourceLevel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    struct ResourceRow
    {
      int64_t internalId = 0;
      std::string publicId;
      ResourceLevel level = ResourceLevel_Patient;
      int64_t parentId = 0;    // 0 for patients
      std::string lastUpdate;  // yyyyMMddTHHmmss
    };

    struct InstanceAttachment
    {
      std::string relativePath;  // below the storage directory
      int64_t fileSize = 0;
      int64_t indexInSeries = 0;
      std::string transferSyntax;
      std::string receptionDate;
    };

    struct ChangeRow
    {
      int64_t seq = 0;
      std::string changeType;
      ResourceLevel level = ResourceLevel_Patient;
      std::string publicId;
      std::string date;
    };

    struct InstanceFileRow
    {
      int64_t internalId = 0;
      std::string publicId;
      std::string relativePath;
      int64_t fileSize = 0;
    };

    // The SQLite index of the archive: resources with their parent, main tags, the file of each
    // instance, labels of studies and the change log. Every value reaches SQL as a bound
    // parameter. Not thread-safe: the archive serializes every call with its lock.
    class ArchiveIndex
    {
    public:
      // Opens or creates the database and its schema.
      explicit ArchiveIndex(const std::string& path);

      SQLiteDatabase& GetDatabase() { return db_; }

      bool LookupResource(ResourceRow& target, const std::string& publicId);
      bool LookupResource(ResourceRow& target, int64_t internalId);

      int64_t CreateResource(const std::string& publicId, ResourceLevel level, int64_t parentId,
                             const DicomTagValues& mainTags, const std::string& date);
      void ReplaceMainTags(int64_t internalId, const DicomTagValues& mainTags);
      void GetMainTags(DicomTagValues& target, int64_t internalId);
      void Touch(int64_t internalId, const std::string& date);

      // Children in arrival order.
      void GetChildren(std::vector<ResourceRow>& target, int64_t internalId);
      int64_t CountChildren(int64_t internalId);

      // Number of resources of each level below (and including) a resource.
      void CountDescendants(int64_t counts[4], int64_t internalId);

      void SetAttachment(int64_t instanceId, const InstanceAttachment& attachment);
      bool GetAttachment(InstanceAttachment& target, int64_t instanceId);
      int64_t CountInstancesOfSeries(int64_t seriesId);

      // Files of every instance below (and including) a resource, in arrival order.
      void GetInstanceFiles(std::vector<InstanceFileRow>& target, int64_t internalId);

      // Removes the resource and everything below it.
      void DeleteResource(int64_t internalId);

      void AddLabel(int64_t internalId, const std::string& label);
      void RemoveLabel(int64_t internalId, const std::string& label);
      void GetLabels(std::vector<std::string>& target, int64_t internalId);
      void GetAllLabels(std::vector<std::string>& target);

      int64_t LogChange(const std::string& changeType, ResourceLevel level,
                        const std::string& publicId, const std::string& date);
      // Changes after `since`, at most `limit`; `done` tells whether none is left after them.
      void GetChanges(std::vector<ChangeRow>& target, bool& done, int64_t since, int64_t limit);
      int64_t GetLastChangeSeq();
      bool GetLastChange(ChangeRow& target);

      // Distinct values of a main tag among the children (depth 1) or grandchildren (depth 2).
      void GetDistinctDescendantValues(std::vector<std::string>& target, int64_t internalId,
                                       int depth, const std::string& keyword);

      int64_t CountResources(ResourceLevel level);
      int64_t GetTotalSize();
      int64_t GetSizeUnder(int64_t internalId);

      // Public identifiers matching the request, in arrival order.
      void Find(std::vector<std::string>& target, const FindRequest& request);

      // Resources whose PatientID, StudyInstanceUID, SeriesInstanceUID or SOPInstanceUID is
      // exactly the value.
      void Lookup(std::vector<ResourceRow>& target, const std::string& value);

      // Resources of a level whose main tag has exactly this value.
      void LookupByTag(std::vector<ResourceRow>& target, ResourceLevel level,
                       const std::string& keyword, const std::string& value);

    private:
      // The columns of kResourceColumns (ArchiveIndex.cpp), in that order.
      static void ReadResourceRow(ResourceRow& target, SQLiteStatement& statement);
      // lumora_match(keyword, constraint, value), the test of a non-exact find constraint.
      void RegisterMatchFunction();

      SQLiteDatabase db_;
    };
  }
}
