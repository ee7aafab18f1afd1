/*
 * Builds the JSON record of a resource and serves it for one resource, for its descendants at a
 * level, or for its ancestor. The public methods take the mutex, resolve the identifier to a row
 * and hand it to BuildRecord, which reads the rest from the index.
 */
#include "Archive/Archive.h"

#include "Archive/ArchiveJson.h"
#include "MorvaneException.h"

// The records of resources: one resource, its descendants of a level, its ancestor.
namespace Morvane
{
  namespace DevHost
  {
    // Takes no lock itself: callers must hold mutex_, which is not recursive. Fields common to all
    // levels come first, then those of the row's own level.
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
      // A parentId of 0 marks a patient, for which the lookup is skipped and `parent` keeps its
      // defaults.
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
          // insert keeps existing entries, so the study's own value wins where both levels hold
          // the same tag.
          tags.insert(patientTags.begin(), patientTags.end());
          parentTagsKnown = hasParent;
          target["Series"] = childIds;
          target["IsStable"] = stability_.IsStable(row.publicId);
          break;
        }

        case ResourceLevel_Series:
          target["ParentStudy"] = parent.publicId;
          target["Instances"] = childIds;
          target["ExpectedNumberOfInstances"] = Json::nullValue;
          target["Status"] = "Unknown";
          // Stability is tracked per study, so a series reports that of its parent study.
          target["IsStable"] = stability_.IsStable(parent.publicId);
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

      // With the patient's tags already merged, the ancestor walk starts from the patient and ends
      // at once. In other cases it starts from the row itself.
      if (!requestedTags.empty())
      {
        // `tags` now holds the resource's main tags, and its patient's for a study
        AddRequestedTags(target, row, requestedTags, tags, parentTagsKnown ? parent : row);
      }
    }


    void Archive::GetResource(Json::Value& target, ResourceLevel level, const std::string& id,
                              const std::vector<std::string>& requestedTags)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      BuildRecord(target, RequireResource(level, id), requestedTags);
    }

    void Archive::GetDescendants(Json::Value& target, ResourceLevel level, const std::string& id,
                                 ResourceLevel childLevel,
                                 const std::vector<std::string>& requestedTags)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Keeps the many small queries below on one view of the database.
      SQLiteReadTransaction reading(index_.GetDatabase());
      std::vector<ResourceRow> current = {RequireResource(level, id)};
      // Each pass replaces the rows by their children. From patient to instance there are three
      // passes: studies, series, instances. If childLevel is not below level, no pass runs and the
      // answer holds the resource itself.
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
      // Climbs one parent at a time; a resource already at the requested level is returned as its
      // own record.
      while (row.level > ancestorLevel)
      {
        // The parent id is passed by value, so overwriting `row` during the lookup does not
        // disturb the search.
        if (!index_.LookupResource(row, row.parentId))
        {
          throw MorvaneException(ErrorCode_InternalError,
                                 "The index has a resource without parent");
        }
      }
      BuildRecord(target, row, {});
    }
  }
}
