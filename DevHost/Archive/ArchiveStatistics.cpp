/*
 * Answers questions on the archive's counts, sizes and instance metadata as JSON. Each method
 * holds the archive mutex from its first index query to its last, so the numbers of one answer
 * belong together. Where a resource is named, its row is required first, and the internal
 * identifier of that row drives the other queries.
 */
#include "Archive/Archive.h"

// Counts and sizes of the archive and of a resource, and the metadata of an instance.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const int64_t kMegabyte = int64_t{1024} * 1024;
    }

    void Archive::GetStatistics(Json::Value& target)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const int64_t size = index_.GetTotalSize();
      target = Json::objectValue;
      target["CountPatients"] = Json::Int64(index_.CountResources(ResourceLevel_Patient));
      target["CountStudies"] = Json::Int64(index_.CountResources(ResourceLevel_Study));
      target["CountSeries"] = Json::Int64(index_.CountResources(ResourceLevel_Series));
      target["CountInstances"] = Json::Int64(index_.CountResources(ResourceLevel_Instance));
      // Bytes go out as text and megabytes as an integer rounded down: 5767168 bytes, which is 5.5
      // MB, give "5767168" and 5.
      target["TotalDiskSize"] = std::to_string(size);
      target["TotalDiskSizeMB"] = Json::Int64(size / kMegabyte);
      target["TotalUncompressedSize"] = std::to_string(size);
      target["TotalUncompressedSizeMB"] = Json::Int64(size / kMegabyte);
    }

    void Archive::GetResourceStatistics(Json::Value& target, ResourceLevel level,
                                        const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(level, id);
      // Indexed by ResourceLevel, so it needs one entry for each of the four levels.
      int64_t counts[4];
      index_.CountDescendants(counts, row.internalId);
      const int64_t size = index_.GetSizeUnder(row.internalId);
      target = Json::objectValue;
      // Levels at or above the resource are left out: a study reports series and instances, a
      // series only instances.
      if (level < ResourceLevel_Study)
        target["CountStudies"] = Json::Int64(counts[ResourceLevel_Study]);
      if (level < ResourceLevel_Series)
        target["CountSeries"] = Json::Int64(counts[ResourceLevel_Series]);
      target["CountInstances"] = Json::Int64(counts[ResourceLevel_Instance]);
      target["DiskSize"] = std::to_string(size);
      target["DiskSizeMB"] = Json::Int64(size / kMegabyte);
      target["UncompressedSize"] = std::to_string(size);
      target["UncompressedSizeMB"] = Json::Int64(size / kMegabyte);
    }

    void Archive::GetMetadata(Json::Value& target, const std::string& instanceId, bool expand)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(ResourceLevel_Instance, instanceId);
      InstanceAttachment attachment;
      index_.GetAttachment(attachment, row.internalId);
      DicomTagValues tags;
      index_.GetMainTags(tags, row.internalId);

      Json::Value metadata = Json::objectValue;
      metadata["IndexInSeries"] = std::to_string(attachment.indexInSeries);
      metadata["ReceptionDate"] = attachment.receptionDate;
      metadata["TransferSyntax"] = attachment.transferSyntax;
      // The lookup adds an empty text when the index has no such tag, so the member is present
      // either way.
      metadata["SopClassUid"] = tags["SOPClassUID"];
      metadata["Origin"] = "RestApi";

      // Both forms come from the same object, so the list of names cannot drift from the expanded
      // members.
      if (expand)
      {
        target = metadata;
      }
      else
      {
        target = Json::arrayValue;
        for (const std::string& name : metadata.getMemberNames())
        {
          target.append(name);
        }
      }
    }
  }
}
