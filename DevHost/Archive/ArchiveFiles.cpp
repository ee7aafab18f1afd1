/*
 * Lists the instance files below a resource with the main tags of their four levels, and takes
 * snapshots of those files for later readers. The public functions that read the index take mutex_
 * and resolve the identifier through RequireResource. ListArchivedFiles does the walk for two of
 * them and takes no lock itself: std::mutex is not recursive, so locking again on the same thread
 * would be undefined behaviour, and for the same reason these public functions must not call one
 * another.
 */
#include "Archive/Archive.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <filesystem>
#include <map>
#include <random>

// The files and main tags below a resource, as exports and modifications read them.
namespace Morvane
{
  namespace DevHost
  {
    // The lock ends with the call, so the path is only what the index says now: a Delete may
    // remove the file before the caller opens it. SnapshotArchivedFiles serves readers that come
    // later.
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
      ListArchivedFiles(target, RequireResource(level, id));
    }

    void Archive::SnapshotArchivedFiles(
      std::vector<ArchivedFile>& target,
      const std::vector<std::pair<ResourceLevel, std::string>>& resources,
      const std::string& folder)
    {
      target.clear();
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<ResourceRow> rows;
      // Every resource is resolved before the first link is made, so an unknown identifier throws
      // with `folder` still untouched.
      for (const auto& resource : resources)
      {
        rows.push_back(RequireResource(resource.first, resource.second));
      }
      for (const ResourceRow& row : rows)
      {
        // ListArchivedFiles clears its target, hence a list of its own for each resource.
        std::vector<ArchivedFile> files;
        ListArchivedFiles(files, row);
        target.insert(target.end(), files.begin(), files.end());
      }

      // A link costs no copy, and the file it names outlives its deletion from the storage.
      for (size_t i = 0; i < target.size(); i++)
      {
        // Links are named by position across all resources: a study of 2 files followed by a
        // series of 3 gives 1 to 5. A file reached through two resources is listed twice, under
        // two names that do not collide.
        const std::string link = folder + "/" + std::to_string(i + 1);
        std::error_code error;
        std::filesystem::create_hard_link(target[i].path, link, error);
        if (error)
        {
          // Why the link failed is dropped; from here only the result of the copy counts.
          error.clear();
          std::filesystem::copy_file(target[i].path, link, error);
        }
        if (error)
        {
          LOG(WARNING) << "Cannot take " << target[i].path
                       << " into an export: " << error.message();
          throw MorvaneException(
            ErrorCode_InexistentFile,
            "The file of instance " + target[i].instanceId + " cannot be read from the storage",
            false);
        }
        target[i].path = link;
      }
    }

    std::string Archive::CreateSnapshotFolder()
    {
      // The generator is shared by every Archive of the process, so it has a lock of its own;
      // mutex_ belongs to one archive and guards the index, which is not used here.
      static std::mutex mutex;
      static std::mt19937_64 generator(std::random_device{}());
      std::string name;
      {
        std::lock_guard<std::mutex> lock(mutex);
        name = std::to_string(generator());
      }
      const std::filesystem::path folder =
        std::filesystem::path(storageDirectory_) / "exports" / name;
      std::error_code error;
      // Creates exports too when it is missing. A folder that already exists is no error here, so
      // a new folder each time rests on the 64-bit random name.
      std::filesystem::create_directories(folder, error);
      if (error)
      {
        LOG(WARNING) << "Cannot create " << folder.string() << ": " << error.message();
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               "Cannot make room in the storage for an export", false);
      }
      return folder.string();
    }

    void Archive::ListArchivedFiles(std::vector<ArchivedFile>& target, const ResourceRow& row)
    {
      std::vector<InstanceFileRow> files;
      index_.GetInstanceFiles(files, row.internalId);

      // Siblings share their ancestors' tags, so each resource is read once: a series of 300
      // instances takes 303 reads instead of 1200. References into a std::map stay valid while
      // others are inserted.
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
        // Only the patient's internal identifier is needed, and the study's row already holds it.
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
      // Climbs from the resource to its patient, whose parentId is 0. The order matters, because
      // insert keeps a value that is already present.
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
      // RequireResource throws before target is cleared, so an unknown identifier leaves the
      // caller's list as it was.
      index_.GetInstanceFiles(files, RequireResource(level, id).internalId);
      target.clear();
      for (const InstanceFileRow& file : files)
      {
        target.push_back(file.publicId);
      }
    }
  }
}
