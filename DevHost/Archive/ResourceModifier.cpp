/*
 * Rewrites archived instances to modify a resource or to merge resources into a study, and creates
 * new instances below a study. Modification and merge both collect instance identifiers and hand
 * them to Rewrite, which first prepares all results in a scratch folder, then stores them, and
 * deletes the sources last. That order matters: a refusal while preparing leaves the archive as it
 * was, and a source goes only once all the results are stored. Labels have to be read before
 * Rewrite, because the source studies may be gone afterwards.
 */
#include "Archive/ResourceModifier.h"

#include "Archive/ResourceIdentifiers.h"
#include "Dicom/DataUrl.h"
#include "Dicom/DicomCreation.h"
#include "Logging.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <filesystem>
#include <random>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Holds the rewritten files until they are stored. The destructor removes the folder with
      // its content, also when a refusal or a failed store throws. Two random numbers name it, so
      // that runs at the same time do not share one.
      class ScratchFolder
      {
      public:
        explicit ScratchFolder(const std::string& storage)
        {
          std::random_device random;
          path_ = std::filesystem::path(storage) / "scratch" /
                  (std::to_string(random()) + std::to_string(random()));
          std::filesystem::create_directories(path_);
        }

        ~ScratchFolder()
        {
          std::error_code ignored;
          std::filesystem::remove_all(path_, ignored);
        }

        // The name is the position of the instance in the list, so 0 gives "0.dcm" and no two
        // files of a run collide.
        std::string File(size_t index) const
        {
          return (path_ / (std::to_string(index) + ".dcm")).string();
        }

      private:
        std::filesystem::path path_;
      };

      // A rewritten file in the scratch folder, with the identifiers the archive will give it,
      // computed from the changed dataset before anything is stored.
      struct PreparedFile
      {
        std::string path;
        ResourceIdentifiers ids;
      };

      // Where the instances to rewrite come from. CheckHierarchy uses it to tell a conflict with
      // other data from one with the source itself.
      struct SourceSet
      {
        std::set<std::string> instances;
        std::set<std::string> series;
        std::set<std::string> studies;
      };

      void Refuse(const std::string& message)
      {
        throw MorvaneException(ErrorCode_BadRequest, message, false);
      }

      // Refuses results that would give one UID two places in the hierarchy.
      void CheckHierarchy(Archive& archive, const PreparedFile& file, const DicomIdentifiers& uids,
                          const SourceSet& sources, bool keepSource)
      {
        std::vector<std::string> existing;
        archive.LookupStudyByUid(existing, uids.studyInstanceUid);
        for (const std::string& study : existing)
        {
          // A study identifier hashes PatientID with the UID, so the same UID under another
          // identifier means another patient. That is accepted only if the found study is one of
          // the sources and the sources are to be deleted. Giving a study a new PatientID but the
          // same UID thus passes as a move and is refused as a copy.
          if (study != file.ids.study && (keepSource || sources.studies.count(study) == 0))
          {
            Refuse("The change would break the hierarchy: StudyInstanceUID " +
                   uids.studyInstanceUid + " already belongs to another patient");
          }
        }
        archive.LookupSeriesByUid(existing, uids.seriesInstanceUid);
        for (const std::string& series : existing)
        {
          // The same rule one level down: a series with this UID but another identifier lies under
          // another study or patient.
          if (series != file.ids.series && (keepSource || sources.series.count(series) == 0))
          {
            Refuse("The change would break the hierarchy: SeriesInstanceUID " +
                   uids.seriesInstanceUid + " already belongs to another study");
          }
        }
      }

      void Report(const ProgressCallback& progress, size_t done, size_t total, unsigned int from,
                  unsigned int to)
      {
        // Scales the progress into the range of the current phase, rounded down: 3 files of 4 in
        // the range 0 to 50 report 37. An empty callback is allowed, and the test on total avoids
        // a division by zero.
        if (progress && total > 0)
        {
          progress(from + static_cast<unsigned int>((to - from) * done / total));
        }
      }

      // The core of modification and merge: prepare every file, check, store, then drop the source.
      std::vector<PreparedFile> Rewrite(Archive& archive,
                                        const std::vector<std::string>& instanceIds,
                                        const DicomModification& modification, bool keepSource,
                                        const ProgressCallback& progress)
      {
        // Refused here so that the callers can count on at least one result.
        if (instanceIds.empty())
        {
          Refuse("The resource holds no instance");
        }

        SourceSet sources;
        // The ancestors are read before anything is changed, as the checks below compare against
        // the places the instances have now.
        for (const std::string& id : instanceIds)
        {
          sources.instances.insert(id);
          Json::Value series, study;
          archive.GetAncestor(series, ResourceLevel_Instance, id, ResourceLevel_Series);
          archive.GetAncestor(study, ResourceLevel_Instance, id, ResourceLevel_Study);
          sources.series.insert(series["ID"].asString());
          sources.studies.insert(study["ID"].asString());
        }

        ScratchFolder scratch(archive.GetStorageDirectory());
        UidRemapper uids;
        std::vector<PreparedFile> prepared;
        // Writes to the scratch folder only, so a file refused at the very end of the list still
        // leaves the archive unchanged.
        for (size_t i = 0; i < instanceIds.size(); i++)
        {
          ParsedDicomFile file = ParsedDicomFile::FromFile(archive.GetInstancePath(instanceIds[i]));
          ApplyModification(file, modification, uids);

          PreparedFile result;
          result.path = scratch.File(i);
          DicomIdentifiers identifiers;
          ExtractIdentifiers(identifiers, file.GetDataset());
          ComputeResourceIdentifiers(result.ids, identifiers);
          CheckHierarchy(archive, result, identifiers, sources, keepSource);
          file.SaveToFile(result.path);
          prepared.push_back(result);
          Report(progress, i + 1, instanceIds.size(), 0, 50);
        }

        std::vector<std::string> created;
        try
        {
          for (size_t i = 0; i < prepared.size(); i++)
          {
            ResourceLevel ignored;
            // Asked before the store, since afterwards the instance would be found in any case.
            // Only instances that were absent enter the list, so the cleanup below does not delete
            // one that was there before the run.
            const bool existed = archive.LookupLevel(ignored, prepared[i].ids.instance);
            archive.Store(ParsedDicomFile::FromFile(prepared[i].path), true);
            if (!existed)
            {
              created.push_back(prepared[i].ids.instance);
            }
            Report(progress, i + 1, prepared.size(), 50, 90);
          }
        }
        catch (MorvaneException&)
        {
          for (const std::string& id : created)
          {
            // Each removal has its own handler, so one that fails is logged and the others are
            // still tried.
            try
            {
              Json::Value ignored;
              archive.Delete(ignored, ResourceLevel_Instance, id);
            }
            catch (MorvaneException&)
            {
              LOG(WARNING) << "Cannot remove the partial result " << id;
            }
          }
          // The inner handler has ended by now, so this passes on the failure of the store and not
          // that of a removal.
          throw;
        }

        if (!keepSource)
        {
          // A change that leaves the PatientID and the UIDs alone gives a result with the
          // identifier of its source, which the store has already replaced in place. Deleting that
          // source would delete the result, so it is skipped.
          std::set<std::string> results;
          for (const PreparedFile& file : prepared)
          {
            results.insert(file.ids.instance);
          }
          for (const std::string& id : instanceIds)
          {
            if (results.count(id) == 0)
            {
              Json::Value ignored;
              archive.Delete(ignored, ResourceLevel_Instance, id);
            }
          }
        }
        Report(progress, 1, 1, 90, 100);
        return prepared;
      }

      const std::string& IdOfLevel(const ResourceIdentifiers& ids, ResourceLevel level)
      {
        switch (level)
        {
          case ResourceLevel_Patient:
            return ids.patient;
          case ResourceLevel_Study:
            return ids.study;
          case ResourceLevel_Series:
            return ids.series;
          // Takes the instance level, and also gives the function a value to return on every path.
          default:
            return ids.instance;
        }
      }
    }

    void ModifyResource(Json::Value& content, Archive& archive, ResourceLevel level,
                        const std::string& id, const DicomModification& modification,
                        bool keepSource, bool keepLabels, const ProgressCallback& progress)
    {
      std::vector<std::string> instanceIds;
      archive.GetInstanceIds(instanceIds, level, id);

      // Labels of the source studies, read before the source may go.
      std::map<std::string, std::vector<std::string>> labels;
      for (const std::string& instance : instanceIds)
      {
        Json::Value study;
        archive.GetAncestor(study, ResourceLevel_Instance, instance, ResourceLevel_Study);
        // Many instances share a study, so its labels are read only the first time it turns up.
        if (labels.count(study["ID"].asString()) == 0)
        {
          archive.GetLabels(labels[study["ID"].asString()], study["ID"].asString());
        }
      }

      std::vector<PreparedFile> results =
        Rewrite(archive, instanceIds, modification, keepSource, progress);

      if (keepLabels)
      {
        // Every resulting study receives the labels of all source studies: with "a" on one source
        // and "b" on another, each result gets both. The set keeps the work to once per study
        // instead of once per file.
        std::set<std::string> newStudies;
        for (const PreparedFile& file : results)
        {
          newStudies.insert(file.ids.study);
        }
        for (const std::string& study : newStudies)
        {
          for (const auto& source : labels)
          {
            for (const std::string& label : source.second)
            {
              archive.AddLabel(study, label);
            }
          }
        }
      }

      // Rewrite refuses an empty list, so there is a first result. It stands for the whole answer,
      // with its identifier taken at the level that was modified.
      const ResourceIdentifiers& first = results.front().ids;
      content = Json::objectValue;
      content["Type"] = GetLevelName(level);
      content["ID"] = IdOfLevel(first, level);
      content["Path"] = std::string("/") + GetLevelPlural(level) + "/" + IdOfLevel(first, level);
      content["PatientID"] = first.patient;
    }

    void MergeIntoStudy(Json::Value& content, Archive& archive, const std::string& targetStudy,
                        const std::vector<std::string>& resources, bool keepSource,
                        const ProgressCallback& progress)
    {
      DicomTagValues targetTags;
      archive.GetMergedMainTags(targetTags, ResourceLevel_Study, targetStudy);

      std::vector<std::string> instanceIds;
      // The whole list is checked and gathered before the first file is rewritten, so one bad
      // entry stops the merge with nothing changed.
      for (const std::string& resource : resources)
      {
        ResourceLevel level;
        // A patient or an instance exists in the archive but cannot be merged, and gets the same
        // answer as an unknown identifier.
        if (!archive.LookupLevel(level, resource) ||
            (level != ResourceLevel_Series && level != ResourceLevel_Study))
        {
          throw MorvaneException(ErrorCode_UnknownResource,
                                 "No series or study with identifier \"" + resource + "\"", false);
        }
        if (resource == targetStudy)
        {
          Refuse("A study cannot be merged into itself");
        }
        Json::Value study;
        if (level == ResourceLevel_Series)
        {
          archive.GetAncestor(study, ResourceLevel_Series, resource, ResourceLevel_Study);
          if (study["ID"].asString() == targetStudy)
          {
            Refuse("The series " + resource + " already belongs to the target study");
          }
        }
        std::vector<std::string> ids;
        archive.GetInstanceIds(ids, level, resource);
        instanceIds.insert(instanceIds.end(), ids.begin(), ids.end());
      }

      DicomModification modification;
      modification.level = ResourceLevel_Series;
      for (ResourceLevel level : {ResourceLevel_Patient, ResourceLevel_Study})
      {
        // Gives the incoming files the patient and study tags of the target; a tag the target does
        // not have is removed instead of keeping its source value. The study identifier hashes
        // PatientID and StudyInstanceUID, so the files reach the target only if both are carried
        // over.
        for (const std::string& name : GetMainTagNames(level))
        {
          DcmTagKey key;
          ParseTagName(key, name);
          auto found = targetTags.find(name);
          if (found != targetTags.end())
          {
            modification.replace[key] = found->second;
          }
          else
          {
            modification.remove.insert(key);
          }
        }
      }
      // The instances still get new archive identifiers, because the study text in the hash
      // differs, and so Rewrite deletes the old ones.
      if (!keepSource)
      {
        // A move keeps the identity of the series and instances.
        modification.keep.insert(DCM_SeriesInstanceUID);
        modification.keep.insert(DCM_SOPInstanceUID);
      }

      Rewrite(archive, instanceIds, modification, keepSource, progress);

      content = Json::objectValue;
      content["TargetStudy"] = targetStudy;
      content["Resources"] = Json::arrayValue;
      for (const std::string& resource : resources)
      {
        content["Resources"].append(resource);
      }
    }

    void CreateInstanceInStudy(Json::Value& answer, Archive& archive,
                               const std::string& parentStudy, const std::string& dataUrl,
                               const Json::Value& tags)
    {
      DicomTagValues parentTags;
      archive.GetMergedMainTags(parentTags, ResourceLevel_Study, parentStudy);
      DicomTagValues placing;
      // Only patient and study tags are inherited. They place the new instance below the parent,
      // and a tag the parent lacks stays open for the caller to supply.
      for (ResourceLevel level : {ResourceLevel_Patient, ResourceLevel_Study})
      {
        for (const std::string& name : GetMainTagNames(level))
        {
          if (parentTags.count(name) != 0)
          {
            placing[name] = parentTags[name];
          }
        }
      }

      std::map<DcmTagKey, std::string> own;
      // A null value means that the caller adds no tags of its own.
      if (!tags.isNull())
      {
        if (!tags.isObject())
        {
          Refuse("\"Tags\" must be an object of tag names to texts");
        }
        for (const std::string& name : tags.getMemberNames())
        {
          DcmTagKey key;
          if (!ParseTagName(key, name))
          {
            Refuse("Unknown DICOM tag: \"" + name + "\"");
          }
          if (!tags[name].isString())
          {
            throw MorvaneException(ErrorCode_NonStringValueInNewInstance,
                                   "\"" + name + "\" must be a text", false);
          }
          // The comparison uses the keyword of the parsed key, not the name as sent, since the
          // inherited tags are listed by keyword.
          const std::string keyword = GetTagKeyword(key);
          // Repeating the inherited value is allowed: when the parent has "P1", sending "P1"
          // passes and "P2" is refused.
          if (placing.count(keyword) != 0 && placing[keyword] != tags[name].asString())
          {
            throw MorvaneException(ErrorCode_OverrideInheritedValue,
                                   keyword + " comes from the parent study and cannot be changed",
                                   false);
          }
          own[key] = tags[name].asString();
        }
      }

      std::string mimeType, content;
      DecodeDataUrl(mimeType, content, dataUrl);
      ParsedDicomFile file = CreateDicomInstance(mimeType, content, placing, own);
      // Stored without overwrite: should the instance exist already, its file stays and the answer
      // says "AlreadyStored".
      FormatStoredInstance(answer, archive.Store(file, false));
    }

    // The store fills in the identifiers in both cases, so the answer has the same members and
    // only the status differs.
    void FormatStoredInstance(Json::Value& target, const StoredInstance& stored)
    {
      target = Json::objectValue;
      target["ID"] = stored.instanceId;
      target["Path"] = "/instances/" + stored.instanceId;
      target["ParentPatient"] = stored.patientId;
      target["ParentStudy"] = stored.studyId;
      target["ParentSeries"] = stored.seriesId;
      target["Status"] = stored.alreadyStored ? "AlreadyStored" : "Success";
    }
  }
}
