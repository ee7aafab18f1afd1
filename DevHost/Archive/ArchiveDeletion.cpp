/*
 * Removes a resource in two stages: its index rows go in one transaction under mutex_, then its
 * files go from the disk without the lock. A local list carries the file paths from the first
 * stage to the second.
 */
#include "Archive/Archive.h"

#include "Archive/ArchiveJson.h"
#include "Logging.h"
#include "SystemToolbox.h"

#include <filesystem>

// Deleting a resource, and each ancestor it leaves without children.
namespace Morvane
{
  namespace DevHost
  {
    void Archive::Delete(Json::Value& answer, ResourceLevel level, const std::string& id)
    {
      std::vector<InstanceFileRow> files;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ResourceRow row = RequireResource(level, id);
        // Read before the delete, since the rows that name the files are gone after it.
        index_.GetInstanceFiles(files, row.internalId);

        const std::string now = SystemToolbox::GetNowIsoString(false);
        SQLiteTransaction transaction(index_.GetDatabase());
        index_.DeleteResource(row.internalId);
        index_.LogChange("Deleted", row.level, row.publicId, now);

        answer = Json::objectValue;
        answer["RemainingAncestor"] = Json::nullValue;
        int64_t parentId = row.parentId;
        // Climbs until an ancestor still has children. Deleting the only series of a study whose
        // patient has another study logs the series, then the study, and answers with the patient.
        while (parentId != 0)
        {
          ResourceRow parent;
          if (!index_.LookupResource(parent, parentId))
          {
            break;
          }
          if (index_.CountChildren(parent.internalId) > 0)
          {
            answer["RemainingAncestor"] = ResourceReference(parent);
            break;
          }
          parentId = parent.parentId;
          index_.DeleteResource(parent.internalId);
          index_.LogChange("Deleted", parent.level, parent.publicId, now);
          stability_.Forget(parent.publicId);
        }
        transaction.Commit();
        stability_.Forget(row.publicId);
      }

      // The index no longer names these files; a file that cannot be removed is only wasted space.
      for (const InstanceFileRow& file : files)
      {
        // With an error_code, remove does not throw, so one failure does not stop the rest; a file
        // already missing sets no error.
        std::error_code error;
        std::filesystem::remove(AbsolutePath(file.relativePath), error);
        if (error)
        {
          LOG(WARNING) << "Cannot remove " << file.relativePath << ": " << error.message();
        }
      }
    }
  }
}
