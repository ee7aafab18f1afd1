#include "Archive/Archive.h"

#include "MorvaneException.h"

#include <map>

// The files and main tags below a resource, as exports and modifications read them.
namespace Morvane
{
  namespace DevHost
  {
    std::string Archive::GetInstancePath(const std::string& instanceId)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(ResourceLevel_Instance, instanceId);
      InstanceAttachment attachment;
      if (!index_.GetAttachment(attachment, row.internalId))
      {
        throw MorvaneException(ErrorCode_InexistentFile, "Instance " + instanceId + " has no file");
      }
      return AbsolutePath(attachment.relativePath);
    }

    void Archive::GetArchivedFiles(std::vector<ArchivedFile>& target, ResourceLevel level,
                                   const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(level, id);
      std::vector<InstanceFileRow> files;
      index_.GetInstanceFiles(files, row.internalId);

      std::map<int64_t, DicomTagValues> cache;
      auto tagsOf = [&](int64_t internalId) -> const DicomTagValues& {
        auto found = cache.find(internalId);
        if (found == cache.end())
        {
          found = cache.emplace(internalId, DicomTagValues()).first;
          index_.GetMainTags(found->second, internalId);
        }
        return found->second;
      };

      target.clear();
      for (const InstanceFileRow& file : files)
      {
        ArchivedFile archived;
        archived.instanceId = file.publicId;
        archived.path = AbsolutePath(file.relativePath);
        ResourceRow instance, series, study;
        index_.LookupResource(instance, file.internalId);
        index_.LookupResource(series, instance.parentId);
        index_.LookupResource(study, series.parentId);
        archived.instanceTags = tagsOf(instance.internalId);
        archived.seriesTags = tagsOf(series.internalId);
        archived.studyTags = tagsOf(study.internalId);
        archived.patientTags = tagsOf(study.parentId);
        target.push_back(archived);
      }
    }

    void Archive::GetMergedMainTags(DicomTagValues& target, ResourceLevel level,
                                    const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target.clear();
      ResourceRow row = RequireResource(level, id);
      while (true)
      {
        DicomTagValues tags;
        index_.GetMainTags(tags, row.internalId);
        target.insert(tags.begin(), tags.end());  // the lower level's value is already there
        if (row.parentId == 0 || !index_.LookupResource(row, row.parentId))
        {
          break;
        }
      }
    }

    void Archive::GetInstanceIds(std::vector<std::string>& target, ResourceLevel level,
                                 const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<InstanceFileRow> files;
      index_.GetInstanceFiles(files, RequireResource(level, id).internalId);
      target.clear();
      for (const InstanceFileRow& file : files)
      {
        target.push_back(file.publicId);
      }
    }
  }
}
