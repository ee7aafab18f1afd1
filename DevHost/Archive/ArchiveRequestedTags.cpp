#include "Archive/Archive.h"

#include "Dicom/DicomToJson.h"
#include "Logging.h"
#include "MorvaneException.h"

#include <memory>

// "RequestedTags" of a record: the tags a level computes from its descendants, then the main
// tags of the resource and its ancestors, then the text values of its first instance's file.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      enum Computation
      {
        Computation_DistinctValues,  // a main tag's distinct values below, sorted, backslash-joined
        Computation_Count            // the number of resources of a level below
      };

      struct How
      {
        Computation computation;
        int depth;              // DistinctValues: 1 children, 2 grandchildren
        const char* keyword;    // DistinctValues
        ResourceLevel counted;  // Count
      };

      constexpr How DistinctValues(int depth, const char* keyword)
      {
        return {Computation_DistinctValues, depth, keyword, ResourceLevel_Patient};
      }

      constexpr How CountOf(ResourceLevel counted)
      {
        return {Computation_Count, 0, nullptr, counted};
      }

      // A tag of this name is computed only in the records of this level; elsewhere it is
      // looked for among the main tags and in the file like any other.
      struct ComputedTag
      {
        ResourceLevel level;
        const char* name;
        How how;
      };

      const ComputedTag kComputedTags[] = {
        {ResourceLevel_Study, "ModalitiesInStudy", DistinctValues(1, "Modality")},
        {ResourceLevel_Study, "SOPClassesInStudy", DistinctValues(2, "SOPClassUID")},
        {ResourceLevel_Study, "NumberOfStudyRelatedSeries", CountOf(ResourceLevel_Series)},
        {ResourceLevel_Study, "NumberOfStudyRelatedInstances", CountOf(ResourceLevel_Instance)},
        {ResourceLevel_Patient, "NumberOfPatientRelatedStudies", CountOf(ResourceLevel_Study)},
        {ResourceLevel_Patient, "NumberOfPatientRelatedSeries", CountOf(ResourceLevel_Series)},
        {ResourceLevel_Patient, "NumberOfPatientRelatedInstances", CountOf(ResourceLevel_Instance)},
        {ResourceLevel_Series, "NumberOfSeriesRelatedInstances", CountOf(ResourceLevel_Instance)},
      };

      const ComputedTag* FindComputedTag(ResourceLevel level, const std::string& name)
      {
        for (const ComputedTag& tag : kComputedTags)
        {
          if (tag.level == level && name == tag.name)
          {
            return &tag;
          }
        }
        return nullptr;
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
    }

    void Archive::AddRequestedTags(Json::Value& target, const ResourceRow& row,
                                   const std::vector<std::string>& requestedTags,
                                   DicomTagValues& known, const ResourceRow& highest)
    {
      Json::Value requested = Json::objectValue;

      // The main tags of the remaining ancestors; a lower level's value wins.
      for (ResourceRow current = highest;
           current.parentId != 0 && index_.LookupResource(current, current.parentId);)
      {
        DicomTagValues tags;
        index_.GetMainTags(tags, current.internalId);
        known.insert(tags.begin(), tags.end());
      }

      int64_t counts[4] = {0, 0, 0, 0};
      bool counted = false;  // the counts come in one query, made when a tag needs them

      auto compute = [&](const How& how) -> std::string {
        if (how.computation == Computation_DistinctValues)
        {
          std::vector<std::string> values;
          index_.GetDistinctDescendantValues(values, row.internalId, how.depth, how.keyword);
          return JoinBackslash(values);
        }
        if (!counted)
        {
          index_.CountDescendants(counts, row.internalId);
          counted = true;
        }
        return std::to_string(counts[how.counted]);
      };

      std::unique_ptr<Json::Value> fileTags;  // read from a file only when a tag needs it
      auto readFileTags = [&]() {
        fileTags.reset(new Json::Value(Json::objectValue));
        std::vector<InstanceFileRow> files;
        index_.GetInstanceFiles(files, row.internalId);
        if (!files.empty())
        {
          try
          {
            ParsedDicomFile file =
              ParsedDicomFile::FromFile(AbsolutePath(files.front().relativePath)).CloneAsUtf8();
            ConvertToSimplifiedTags(*fileTags, file.GetDataset());
          }
          catch (MorvaneException&)
          {
            LOG(WARNING) << "Cannot read the file of instance " << files.front().publicId;
          }
        }
      };

      for (const std::string& name : requestedTags)
      {
        if (name.empty())
        {
          continue;
        }
        if (const ComputedTag* computed = FindComputedTag(row.level, name))
        {
          requested[name] = compute(computed->how);
        }
        else if (known.count(name) != 0)
        {
          requested[name] = known[name];
        }
        else
        {
          if (!fileTags)
          {
            readFileTags();
          }
          if (fileTags->isMember(name) && (*fileTags)[name].isString())
          {
            requested[name] = (*fileTags)[name];
          }
        }
      }
      target["RequestedTags"] = requested;
    }
  }
}
