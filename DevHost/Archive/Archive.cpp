#include "Archive/Archive.h"

#include "Archive/ResourceIdentifiers.h"
#include "Dicom/DicomToJson.h"
#include "Dicom/MainDicomTags.h"
#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const char* const kCreationChanges[] = {"NewPatient", "NewStudy", "NewSeries", "NewInstance"};

      Json::Value ToJson(const DicomTagValues& tags)
      {
        Json::Value result = Json::objectValue;
        for (const auto& tag : tags)
        {
          result[tag.first] = tag.second;
        }
        return result;
      }

      Json::Value ToJson(const std::vector<std::string>& texts)
      {
        Json::Value result = Json::arrayValue;
        for (const std::string& text : texts)
        {
          result.append(text);
        }
        return result;
      }

      std::string JoinBackslash(const std::vector<std::string>& values)
      {
        std::string result;
        for (const std::string& value : values)
        {
          result += (result.empty() ? "" : "\\") + value;
        }
        return result;
      }

      std::string ResourcePath(ResourceLevel level, const std::string& id)
      {
        return std::string("/") + GetLevelPlural(level) + "/" + id;
      }

      int64_t ParseIndexInSeries(const DicomTagValues& tags)
      {
        for (const char* name : {"InstanceNumber", "ImageIndex"})
        {
          auto found = tags.find(name);
          if (found != tags.end())
          {
            try
            {
              const long long value = std::stoll(found->second);
              if (value > 0)
              {
                return value;
              }
            }
            catch (std::exception&)
            {
            }
          }
        }
        return 0;
      }

      void WriteFileAtomically(const std::filesystem::path& target, const std::string& bytes)
      {
        std::filesystem::create_directories(target.parent_path());
        std::random_device random;
        const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(random());
        {
          std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
          stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
          stream.close();
          if (!stream)
          {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot write " + temporary.string());
          }
        }
        std::filesystem::rename(temporary, target);
      }
    }

    Archive::Archive(const std::string& storageDirectory, std::chrono::milliseconds stableAge) :
      storageDirectory_(storageDirectory),
      stableAge_(stableAge),
      index_((std::filesystem::create_directories(storageDirectory), storageDirectory + "/index.db")),
      stopping_(false)
    {
      monitor_ = std::thread([this]() { MonitorStability(); });
    }

    Archive::~Archive()
    {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      wakeUp_.notify_all();
      monitor_.join();
    }

    void Archive::MonitorStability()
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_)
      {
        wakeUp_.wait_for(lock, std::chrono::milliseconds(100));
        const auto now = std::chrono::steady_clock::now();
        for (auto it = unstable_.begin(); it != unstable_.end();)
        {
          if (now - it->second >= stableAge_)
          {
            ResourceRow row;
            try
            {
              if (index_.LookupResource(row, it->first))
              {
                index_.LogChange("StableStudy", ResourceLevel_Study, it->first, SystemToolbox::GetNowIsoString(false));
              }
            }
            catch (MorvaneException& e)
            {
              LOG(WARNING) << "Cannot log the stability of study " << it->first << ": " << e.GetDetails();
            }
            it = unstable_.erase(it);
          }
          else
          {
            ++it;
          }
        }
      }
    }

    std::string Archive::AbsolutePath(const std::string& relativePath) const
    {
      return storageDirectory_ + "/" + relativePath;
    }

    StoredInstance Archive::Store(const std::string& dicomBytes, bool overwrite)
    {
      ParsedDicomFile file = ParsedDicomFile::FromMemory(dicomBytes);
      return Store(file, overwrite);
    }

    StoredInstance Archive::Store(const ParsedDicomFile& file, bool overwrite)
    {
      std::string bytes;
      file.SaveToMemory(bytes);

      ParsedDicomFile utf8 = file.CloneAsUtf8();
      DicomIdentifiers identifiers;
      ExtractIdentifiers(identifiers, utf8.GetDataset());
      ResourceIdentifiers ids;
      ComputeResourceIdentifiers(ids, identifiers);

      DicomTagValues tags[4];
      for (int level = 0; level < 4; level++)
      {
        ExtractMainTags(tags[level], utf8.GetDataset(), static_cast<ResourceLevel>(level));
      }

      const std::string relativePath = ids.instance.substr(0, 2) + "/" + ids.instance.substr(2, 2) + "/" + ids.instance + ".dcm";
      const std::string publicIds[4] = {ids.patient, ids.study, ids.series, ids.instance};

      StoredInstance result;
      result.patientId = ids.patient;
      result.studyId = ids.study;
      result.seriesId = ids.series;
      result.instanceId = ids.instance;

      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow existing;
      if (index_.LookupResource(existing, ids.instance) && !overwrite)
      {
        result.alreadyStored = true;
        return result;
      }

      const std::string now = SystemToolbox::GetNowIsoString(false);
      SQLiteTransaction transaction(index_.GetDatabase());
      int64_t parent = 0;
      for (int level = 0; level < 4; level++)
      {
        ResourceRow row;
        if (index_.LookupResource(row, publicIds[level]))
        {
          if (overwrite)
          {
            index_.ReplaceMainTags(row.internalId, tags[level]);
          }
          index_.Touch(row.internalId, now);
          parent = row.internalId;
        }
        else
        {
          parent = index_.CreateResource(publicIds[level], static_cast<ResourceLevel>(level), parent, tags[level], now);
          index_.LogChange(kCreationChanges[level], static_cast<ResourceLevel>(level), publicIds[level], now);
        }
      }

      InstanceAttachment attachment;
      attachment.relativePath = relativePath;
      attachment.fileSize = static_cast<int64_t>(bytes.size());
      attachment.indexInSeries = ParseIndexInSeries(tags[ResourceLevel_Instance]);
      if (attachment.indexInSeries == 0)
      {
        attachment.indexInSeries = index_.CountChildren(
          [&]() { ResourceRow s; index_.LookupResource(s, ids.series); return s.internalId; }());
      }
      attachment.transferSyntax = DcmXfer(file.GetDataset().getOriginalXfer()).getXferID();
      if (attachment.transferSyntax.empty())
      {
        attachment.transferSyntax = UID_LittleEndianExplicitTransferSyntax;
      }
      attachment.receptionDate = now;
      index_.SetAttachment(parent, attachment);

      // The file is in place before the index says so; a failed commit leaves only a file that
      // the next store of the same instance replaces.
      WriteFileAtomically(AbsolutePath(relativePath), bytes);
      transaction.Commit();

      unstable_[ids.study] = std::chrono::steady_clock::now();
      return result;
    }

    ResourceRow Archive::RequireResource(ResourceLevel level, const std::string& id)
    {
      ResourceRow row;
      if (!index_.LookupResource(row, id) || row.level != level)
      {
        throw MorvaneException(ErrorCode_UnknownResource,
                               std::string("No ") + GetLevelName(level) + " with identifier \"" + id + "\"", false);
      }
      return row;
    }

    bool Archive::LookupLevel(ResourceLevel& target, const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row;
      if (!index_.LookupResource(row, id))
      {
        return false;
      }
      target = row.level;
      return true;
    }

    void Archive::BuildRecord(Json::Value& target, const ResourceRow& row,
                              const std::vector<std::string>& requestedTags)
    {
      target = Json::objectValue;
      target["ID"] = row.publicId;
      target["Type"] = GetLevelName(row.level);
      target["LastUpdate"] = row.lastUpdate;

      DicomTagValues tags;
      index_.GetMainTags(tags, row.internalId);
      target["MainDicomTags"] = ToJson(tags);

      std::vector<std::string> labels;
      index_.GetLabels(labels, row.internalId);
      target["Labels"] = ToJson(labels);

      std::vector<ResourceRow> children;
      if (row.level != ResourceLevel_Instance)
      {
        index_.GetChildren(children, row.internalId);
      }
      Json::Value childIds = Json::arrayValue;
      for (const ResourceRow& child : children)
      {
        childIds.append(child.publicId);
      }

      ResourceRow parent;
      const bool hasParent = row.parentId != 0 && index_.LookupResource(parent, row.parentId);
      bool parentTagsKnown = false;

      switch (row.level)
      {
        case ResourceLevel_Patient:
          target["Studies"] = childIds;
          target["IsStable"] = true;
          break;

        case ResourceLevel_Study:
        {
          DicomTagValues patientTags;
          index_.GetMainTags(patientTags, parent.internalId);
          target["ParentPatient"] = parent.publicId;
          target["PatientMainDicomTags"] = ToJson(patientTags);
          tags.insert(patientTags.begin(), patientTags.end());
          parentTagsKnown = hasParent;
          target["Series"] = childIds;
          target["IsStable"] = unstable_.count(row.publicId) == 0;
          break;
        }

        case ResourceLevel_Series:
          target["ParentStudy"] = parent.publicId;
          target["Instances"] = childIds;
          target["ExpectedNumberOfInstances"] = Json::nullValue;
          target["Status"] = "Unknown";
          target["IsStable"] = unstable_.count(parent.publicId) == 0;
          break;

        default:
        {
          InstanceAttachment attachment;
          index_.GetAttachment(attachment, row.internalId);
          target["ParentSeries"] = parent.publicId;
          target["IndexInSeries"] = Json::Int64(attachment.indexInSeries);
          target["FileSize"] = Json::Int64(attachment.fileSize);
          target["FileUuid"] = row.publicId;
          break;
        }
      }

      if (!requestedTags.empty())
      {
        // `tags` now holds the resource's main tags, and its patient's for a study
        AddRequestedTags(target, row, requestedTags, tags, parentTagsKnown ? parent : row);
      }
    }

    void Archive::AddRequestedTags(Json::Value& target, const ResourceRow& row,
                                   const std::vector<std::string>& requestedTags,
                                   DicomTagValues& known, const ResourceRow& highest)
    {
      Json::Value requested = Json::objectValue;

      // The main tags of the remaining ancestors; a lower level's value wins.
      for (ResourceRow current = highest; current.parentId != 0 && index_.LookupResource(current, current.parentId); )
      {
        DicomTagValues tags;
        index_.GetMainTags(tags, current.internalId);
        known.insert(tags.begin(), tags.end());
      }

      int64_t counts[4] = {0, 0, 0, 0};
      bool counted = false;
      auto count = [&](ResourceLevel level) -> std::string
      {
        if (!counted)
        {
          index_.CountDescendants(counts, row.internalId);
          counted = true;
        }
        return std::to_string(counts[level]);
      };

      std::unique_ptr<Json::Value> fileTags;  // read from a file only when a tag needs it

      for (const std::string& name : requestedTags)
      {
        if (name.empty())
        {
          continue;
        }
        std::vector<std::string> values;
        if (row.level == ResourceLevel_Study && name == "ModalitiesInStudy")
        {
          index_.GetDistinctDescendantValues(values, row.internalId, 1, "Modality");
          requested[name] = JoinBackslash(values);
        }
        else if (row.level == ResourceLevel_Study && name == "SOPClassesInStudy")
        {
          index_.GetDistinctDescendantValues(values, row.internalId, 2, "SOPClassUID");
          requested[name] = JoinBackslash(values);
        }
        else if (row.level == ResourceLevel_Study && name == "NumberOfStudyRelatedSeries")
        {
          requested[name] = count(ResourceLevel_Series);
        }
        else if (row.level == ResourceLevel_Study && name == "NumberOfStudyRelatedInstances")
        {
          requested[name] = count(ResourceLevel_Instance);
        }
        else if (row.level == ResourceLevel_Patient && name == "NumberOfPatientRelatedStudies")
        {
          requested[name] = count(ResourceLevel_Study);
        }
        else if (row.level == ResourceLevel_Patient && name == "NumberOfPatientRelatedSeries")
        {
          requested[name] = count(ResourceLevel_Series);
        }
        else if (row.level == ResourceLevel_Patient && name == "NumberOfPatientRelatedInstances")
        {
          requested[name] = count(ResourceLevel_Instance);
        }
        else if (row.level == ResourceLevel_Series && name == "NumberOfSeriesRelatedInstances")
        {
          requested[name] = count(ResourceLevel_Instance);
        }
        else if (known.count(name) != 0)
        {
          requested[name] = known[name];
        }
        else
        {
          if (!fileTags)
          {
            fileTags.reset(new Json::Value(Json::objectValue));
            std::vector<InstanceFileRow> files;
            index_.GetInstanceFiles(files, row.internalId);
            if (!files.empty())
            {
              try
              {
                ParsedDicomFile file = ParsedDicomFile::FromFile(AbsolutePath(files.front().relativePath)).CloneAsUtf8();
                ConvertToSimplifiedTags(*fileTags, file.GetDataset());
              }
              catch (MorvaneException&)
              {
                LOG(WARNING) << "Cannot read the file of instance " << files.front().publicId;
              }
            }
          }
          if (fileTags->isMember(name) && (*fileTags)[name].isString())
          {
            requested[name] = (*fileTags)[name];
          }
        }
      }
      target["RequestedTags"] = requested;
    }

    void Archive::GetResource(Json::Value& target, ResourceLevel level, const std::string& id,
                              const std::vector<std::string>& requestedTags)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      BuildRecord(target, RequireResource(level, id), requestedTags);
    }

    void Archive::GetDescendants(Json::Value& target, ResourceLevel level, const std::string& id,
                                 ResourceLevel childLevel, const std::vector<std::string>& requestedTags)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SQLiteReadTransaction reading(index_.GetDatabase());
      std::vector<ResourceRow> current = {RequireResource(level, id)};
      for (int depth = level; depth < childLevel; depth++)
      {
        std::vector<ResourceRow> next;
        for (const ResourceRow& row : current)
        {
          std::vector<ResourceRow> children;
          index_.GetChildren(children, row.internalId);
          next.insert(next.end(), children.begin(), children.end());
        }
        current.swap(next);
      }

      target = Json::arrayValue;
      for (const ResourceRow& row : current)
      {
        Json::Value record;
        BuildRecord(record, row, requestedTags);
        target.append(record);
      }
    }

    void Archive::GetAncestor(Json::Value& target, ResourceLevel level, const std::string& id,
                              ResourceLevel ancestorLevel)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(level, id);
      while (row.level > ancestorLevel)
      {
        if (!index_.LookupResource(row, row.parentId))
        {
          throw MorvaneException(ErrorCode_InternalError, "The index has a resource without parent");
        }
      }
      BuildRecord(target, row, {});
    }

    void Archive::Find(Json::Value& target, const FindRequest& request)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SQLiteReadTransaction reading(index_.GetDatabase());
      std::vector<std::string> ids;
      index_.Find(ids, request);

      target = Json::arrayValue;
      for (const std::string& id : ids)
      {
        if (request.expand)
        {
          ResourceRow row;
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
        Json::Value item;
        item["ID"] = row.publicId;
        item["Path"] = ResourcePath(row.level, row.publicId);
        item["Type"] = GetLevelName(row.level);
        target.append(item);
      }
    }

    void Archive::Delete(Json::Value& answer, ResourceLevel level, const std::string& id)
    {
      std::vector<InstanceFileRow> files;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ResourceRow row = RequireResource(level, id);
        index_.GetInstanceFiles(files, row.internalId);

        const std::string now = SystemToolbox::GetNowIsoString(false);
        SQLiteTransaction transaction(index_.GetDatabase());
        index_.DeleteResource(row.internalId);
        index_.LogChange("Deleted", row.level, row.publicId, now);

        answer = Json::objectValue;
        answer["RemainingAncestor"] = Json::nullValue;
        int64_t parentId = row.parentId;
        while (parentId != 0)
        {
          ResourceRow parent;
          if (!index_.LookupResource(parent, parentId))
          {
            break;
          }
          if (index_.CountChildren(parent.internalId) > 0)
          {
            Json::Value ancestor;
            ancestor["ID"] = parent.publicId;
            ancestor["Path"] = ResourcePath(parent.level, parent.publicId);
            ancestor["Type"] = GetLevelName(parent.level);
            answer["RemainingAncestor"] = ancestor;
            break;
          }
          parentId = parent.parentId;
          index_.DeleteResource(parent.internalId);
          index_.LogChange("Deleted", parent.level, parent.publicId, now);
          unstable_.erase(parent.publicId);
        }
        transaction.Commit();
        unstable_.erase(row.publicId);
      }

      // The index no longer names these files; a file that cannot be removed is only wasted space.
      for (const InstanceFileRow& file : files)
      {
        std::error_code error;
        std::filesystem::remove(AbsolutePath(file.relativePath), error);
        if (error)
        {
          LOG(WARNING) << "Cannot remove " << file.relativePath << ": " << error.message();
        }
      }
    }

    void Archive::GetLabels(std::vector<std::string>& target, const std::string& studyId)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_.GetLabels(target, RequireResource(ResourceLevel_Study, studyId).internalId);
    }

    void Archive::AddLabel(const std::string& studyId, const std::string& label)
    {
      if (!IsValidLabel(label))
      {
        throw MorvaneException(ErrorCode_BadRequest, "Invalid label \"" + label +
                               "\": use 1 to 64 characters among 0-9, a-z, A-Z, _ and -", false);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      index_.AddLabel(RequireResource(ResourceLevel_Study, studyId).internalId, label);
    }

    void Archive::RemoveLabel(const std::string& studyId, const std::string& label)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_.RemoveLabel(RequireResource(ResourceLevel_Study, studyId).internalId, label);
    }

    void Archive::GetAllLabels(std::vector<std::string>& target)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_.GetAllLabels(target);
    }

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
      target["Last"] = Json::Int64(changes.empty() ? index_.GetLastChangeSeq() : changes.back().seq);
    }

    void Archive::GetLastChange(Json::Value& target)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = Json::objectValue;
      target["Changes"] = Json::arrayValue;
      ChangeRow change;
      if (index_.GetLastChange(change))
      {
        target["Changes"].append(ChangeToJson(change));
      }
      target["Done"] = true;
      target["Last"] = Json::Int64(index_.GetLastChangeSeq());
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
      target["TotalDiskSize"] = std::to_string(size);
      target["TotalDiskSizeMB"] = Json::Int64(size / (1024 * 1024));
      target["TotalUncompressedSize"] = std::to_string(size);
      target["TotalUncompressedSizeMB"] = Json::Int64(size / (1024 * 1024));
    }

    void Archive::GetResourceStatistics(Json::Value& target, ResourceLevel level, const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(level, id);
      int64_t counts[4];
      index_.CountDescendants(counts, row.internalId);
      const int64_t size = index_.GetSizeUnder(row.internalId);
      target = Json::objectValue;
      if (level < ResourceLevel_Study) target["CountStudies"] = Json::Int64(counts[ResourceLevel_Study]);
      if (level < ResourceLevel_Series) target["CountSeries"] = Json::Int64(counts[ResourceLevel_Series]);
      target["CountInstances"] = Json::Int64(counts[ResourceLevel_Instance]);
      target["DiskSize"] = std::to_string(size);
      target["DiskSizeMB"] = Json::Int64(size / (1024 * 1024));
      target["UncompressedSize"] = std::to_string(size);
      target["UncompressedSizeMB"] = Json::Int64(size / (1024 * 1024));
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
      metadata["SopClassUid"] = tags["SOPClassUID"];
      metadata["Origin"] = "RestApi";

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

    void Archive::GetArchivedFiles(std::vector<ArchivedFile>& target, ResourceLevel level, const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row = RequireResource(level, id);
      std::vector<InstanceFileRow> files;
      index_.GetInstanceFiles(files, row.internalId);

      std::map<int64_t, DicomTagValues> cache;
      auto tagsOf = [&](int64_t internalId) -> const DicomTagValues&
      {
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

    void Archive::GetMergedMainTags(DicomTagValues& target, ResourceLevel level, const std::string& id)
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

    void Archive::GetInstanceIds(std::vector<std::string>& target, ResourceLevel level, const std::string& id)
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

    bool Archive::LookupStudyByUid(std::vector<std::string>& studyIds, const std::string& studyInstanceUid)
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

    bool Archive::LookupSeriesByUid(std::vector<std::string>& seriesIds, const std::string& seriesInstanceUid)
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
