#pragma once

#include "Archive/ArchiveIndex.h"
#include "Archive/FindRequest.h"
#include "Archive/StabilityMonitor.h"
#include "Dicom/ParsedDicomFile.h"
#include "Dicom/ResourceLevel.h"

#include <json/value.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    struct StoredInstance
    {
      std::string patientId;
      std::string studyId;
      std::string seriesId;
      std::string instanceId;
      bool alreadyStored = false;
    };

    struct ArchivedFile
    {
      std::string instanceId;
      std::string path;  // absolute
      DicomTagValues patientTags;
      DicomTagValues studyTags;
      DicomTagValues seriesTags;
      DicomTagValues instanceTags;
    };

    // The dev host's DICOM archive: files under the storage directory (STORAGE/ab/cd/<id>.dcm),
    // an SQLite index beside them (STORAGE/index.db), and the change log. Its functions are
    // defined in one source file per concern (ArchiveStore.cpp, ArchiveFind.cpp, ...); the
    // stability monitor is a class of its own. Every public function
    // may be called from any thread; index access is serialized by one lock, file parsing and
    // writing happen outside it. Unknown identifiers (or identifiers of another level) throw
    // MorvaneException(ErrorCode_UnknownResource); bad input throws a 400-class code.
    //
    // A study is "stable" once `stableAge` has passed since its last new instance: the archive
    // then logs "StableStudy" from its own monitor thread. Studies that were still unstable
    // when the archive stopped are never reported stable.
    class Archive
    {
    public:
      explicit Archive(const std::string& storageDirectory,
                       std::chrono::milliseconds stableAge = std::chrono::seconds(5));
      ~Archive();

      Archive(const Archive&) = delete;
      Archive& operator=(const Archive&) = delete;

      const std::string& GetStorageDirectory() const { return storageDirectory_; }

      // Stores one DICOM file. A file whose instance is already stored is left as it is
      // (alreadyStored), unless `overwrite`, which replaces the file and refreshes the main tags
      // of its resources. Throws ErrorCode_BadFileFormat for bytes that are not DICOM.
      StoredInstance Store(const std::string& dicomBytes, bool overwrite = false);

      // A parsed file, written as it is now.
      StoredInstance Store(const ParsedDicomFile& file, bool overwrite);

      // A DICOM file on disk (an upload), copied into the storage byte for byte. Its large
      // values are never read into memory, so storing costs little memory whatever its size.
      // Errors as Store's; a file DCMTK reads but could not write again is refused too
      // (ErrorCode_BadFileFormat).
      StoredInstance StoreFile(const std::string& path, bool overwrite = false);

      // The record of a resource (see DevHost/README.md for its members), with "RequestedTags"
      // when tags are requested.
      void GetResource(Json::Value& target, ResourceLevel level, const std::string& id,
                       const std::vector<std::string>& requestedTags);

      // Records of every resource of `childLevel` below the resource.
      void GetDescendants(Json::Value& target, ResourceLevel level, const std::string& id,
                          ResourceLevel childLevel, const std::vector<std::string>& requestedTags);

      // The record of the ancestor of `ancestorLevel`.
      void GetAncestor(Json::Value& target, ResourceLevel level, const std::string& id,
                       ResourceLevel ancestorLevel);

      // The level of a resource of any level; false when unknown.
      bool LookupLevel(ResourceLevel& target, const std::string& id);

      void Find(Json::Value& target, const FindRequest& request);
      void Lookup(Json::Value& target, const std::string& value);

      // Deletes the resource, and each ancestor left without children. The answer holds
      // "RemainingAncestor" ({"ID", "Path", "Type"} or null).
      void Delete(Json::Value& answer, ResourceLevel level, const std::string& id);

      void GetLabels(std::vector<std::string>& target, const std::string& studyId);
      // Throws ErrorCode_BadRequest for a label outside the alphabet.
      void AddLabel(const std::string& studyId, const std::string& label);
      void RemoveLabel(const std::string& studyId, const std::string& label);
      void GetAllLabels(std::vector<std::string>& target);

      // {"Changes": [...], "Done", "Last"}.
      void GetChanges(Json::Value& target, int64_t since, int64_t limit);
      void GetLastChange(Json::Value& target);

      void GetStatistics(Json::Value& target);
      void GetResourceStatistics(Json::Value& target, ResourceLevel level, const std::string& id);
      void GetMetadata(Json::Value& target, const std::string& instanceId, bool expand);

      // Absolute path of an instance's file.
      std::string GetInstancePath(const std::string& instanceId);

      // Every instance file below a resource with the main tags of its four levels.
      void GetArchivedFiles(std::vector<ArchivedFile>& target, ResourceLevel level,
                            const std::string& id);

      // The files below each resource as they are at this moment, for a reader that comes
      // later without the lock (ArchiveSnapshot keeps the folder): under the lock, each file is
      // hard-linked into `folder`, which must be on the storage's file system, or copied where
      // the storage cannot link. `path` of each entry is then its link. A resource unknown (or
      // of another level) is ErrorCode_UnknownResource.
      void SnapshotArchivedFiles(
        std::vector<ArchivedFile>& target,
        const std::vector<std::pair<ResourceLevel, std::string>>& resources,
        const std::string& folder);

      // A new, empty folder for a snapshot, under STORAGE/exports/ (emptied at each start).
      std::string CreateSnapshotFolder();

      // Main tags of a resource and of its ancestors, merged (instance tags win).
      void GetMergedMainTags(DicomTagValues& target, ResourceLevel level, const std::string& id);

      // Public identifiers of the instances below a resource.
      void GetInstanceIds(std::vector<std::string>& target, ResourceLevel level,
                          const std::string& id);

      // The study of a resource whose StudyInstanceUID is this value; false when none.
      bool LookupStudyByUid(std::vector<std::string>& studyIds,
                            const std::string& studyInstanceUid);
      bool LookupSeriesByUid(std::vector<std::string>& seriesIds,
                             const std::string& seriesInstanceUid);

    private:
      // With mutex_ held: the files below `row`, with the main tags of their levels.
      void ListArchivedFiles(std::vector<ArchivedFile>& target, const ResourceRow& row);

      // copyFrom: the file to put in the storage as it is, or "" to write `file`.
      StoredInstance StoreParsed(const ParsedDicomFile& file, bool overwrite,
                                 const std::string& copyFrom);
      ResourceRow RequireResource(ResourceLevel level, const std::string& id);
      void BuildRecord(Json::Value& target, const ResourceRow& row,
                       const std::vector<std::string>& requestedTags);
      // `known` holds the main tags of `row` and of its ancestors up to `highest` (`row` itself
      // or one of its ancestors), those of a lower level first; the rest are read here.
      void AddRequestedTags(Json::Value& target, const ResourceRow& row,
                            const std::vector<std::string>& requestedTags, DicomTagValues& known,
                            const ResourceRow& highest);
      std::string AbsolutePath(const std::string& relativePath) const;
      // Called by the stability monitor with mutex_ held.
      void LogStableStudy(const std::string& studyId);

      std::string storageDirectory_;

      std::mutex mutex_;  // guards index_ and stability_
      ArchiveIndex index_;
      StabilityMonitor stability_;  // declared last: its thread stops before index_ goes
    };
  }
}
