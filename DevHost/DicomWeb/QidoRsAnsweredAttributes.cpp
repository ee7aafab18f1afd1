/*
 * Decides which attributes a QIDO-RS answer holds and where each value comes from.
 * AddLevelAttributes works out the levels to describe, adds the usual table of each, then the main
 * tags when all fields are asked for, and last the UIDs of the levels above. Everything passes
 * through AnsweredAttributes::Add, which keeps the first entry of a tag, so the steps may overlap
 * freely.
 */
#include "DicomWeb/QidoRsAnsweredAttributes.h"

#include "Dicom/MainDicomTags.h"
#include "Dicom/ParsedDicomFile.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // One row of the tables below, which AddUsual reads.
      struct UsualAttribute
      {
        const char* keyword;
        // Tells whether the value is read from the archive's record, is the fixed availability, or
        // is a URL put together for the answer.
        AttributeSource source;
        bool computed;  // by the archive, only at this level: left out for the levels above
      };

      // The attributes each level answers unless told otherwise.
      const UsualAttribute kStudyAttributes[] = {
        {"StudyDate", AttributeSource_Archive, false},
        {"StudyTime", AttributeSource_Archive, false},
        {"AccessionNumber", AttributeSource_Archive, false},
        {"InstanceAvailability", AttributeSource_Availability, true},
        {"ModalitiesInStudy", AttributeSource_Archive, true},
        {"ReferringPhysicianName", AttributeSource_Archive, false},
        {"RetrieveURL", AttributeSource_RetrieveUrl, true},
        {"PatientName", AttributeSource_Archive, false},
        {"PatientID", AttributeSource_Archive, false},
        {"PatientBirthDate", AttributeSource_Archive, false},
        {"PatientSex", AttributeSource_Archive, false},
        {"StudyInstanceUID", AttributeSource_Archive, false},
        {"StudyID", AttributeSource_Archive, false},
        {"StudyDescription", AttributeSource_Archive, false},
        {"NumberOfStudyRelatedSeries", AttributeSource_Archive, true},
        {"NumberOfStudyRelatedInstances", AttributeSource_Archive, true},
      };

      // Also used by an instance search that names no series. The rows marked computed then drop
      // out, and the URL comes from the instance table.
      const UsualAttribute kSeriesAttributes[] = {
        {"Modality", AttributeSource_Archive, false},
        {"SeriesDescription", AttributeSource_Archive, false},
        {"SeriesInstanceUID", AttributeSource_Archive, false},
        {"SeriesNumber", AttributeSource_Archive, false},
        {"SeriesDate", AttributeSource_Archive, false},
        {"SeriesTime", AttributeSource_Archive, false},
        {"NumberOfSeriesRelatedInstances", AttributeSource_Archive, true},
        {"RetrieveURL", AttributeSource_RetrieveUrl, true},
      };

      // The lowest level, so these rows serve instance searches only and the computed mark leaves
      // none of them out.
      const UsualAttribute kInstanceAttributes[] = {
        {"SOPClassUID", AttributeSource_Archive, false},
        {"SOPInstanceUID", AttributeSource_Archive, false},
        {"InstanceAvailability", AttributeSource_Availability, true},
        {"RetrieveURL", AttributeSource_RetrieveUrl, true},
        {"InstanceNumber", AttributeSource_Archive, false},
        {"NumberOfFrames", AttributeSource_Archive, false},
      };

      // What "includefield=all" adds beyond the main tags: the archive's computed tags.
      const char* const kComputedStudyTags[] = {"ModalitiesInStudy", "SOPClassesInStudy",
                                                "NumberOfStudyRelatedSeries",
                                                "NumberOfStudyRelatedInstances"};

      // N is deduced from the table, so a row can be added to a table without a count to update.
      template <size_t N>
      void AddUsual(AnsweredAttributes& target, const UsualAttribute (&table)[N], bool queryLevel)
      {
        for (const UsualAttribute& attribute : table)
        {
          // A series search that names no study gets StudyDate from the study table, but not
          // NumberOfStudyRelatedSeries.
          if (queryLevel || !attribute.computed)
          {
            target.Add(attribute.keyword, attribute.source);
          }
        }
      }

      void AddMainTags(AnsweredAttributes& target, ResourceLevel level)
      {
        for (const std::string& keyword : GetMainTagNames(level))
        {
          target.Add(keyword);
        }
      }

      // The levels whose attributes an answer holds: the query's, and those above it that the
      // path leaves open.
      std::vector<ResourceLevel> AnsweredLevels(const QidoRsQuery& query)
      {
        // Goes from the highest level down, which sets the order of the list. A series search
        // gives study and series when no study UID is set, but series alone when one is. An
        // instance search with only a study UID gives series and instance.
        std::vector<ResourceLevel> levels;
        if (query.level == ResourceLevel_Study ||
            (query.studyInstanceUid.empty() && query.level != ResourceLevel_Study))
        {
          levels.push_back(ResourceLevel_Study);
        }
        if (query.level == ResourceLevel_Series ||
            (query.level == ResourceLevel_Instance && query.seriesInstanceUid.empty()))
        {
          levels.push_back(ResourceLevel_Series);
        }
        if (query.level == ResourceLevel_Instance)
        {
          levels.push_back(ResourceLevel_Instance);
        }
        return levels;
      }
    }

    void AnsweredAttributes::Add(const DcmTagKey& tag, const std::string& keyword,
                                 AttributeSource source)
    {
      // Compares tags and not keywords, so an attribute appears once however it was named. The
      // first entry keeps its place and its source: a later key on StudyDate changes nothing if
      // the study table added it.
      for (const AnsweredAttribute& existing : list_)
      {
        if (existing.tag == tag)
        {
          return;
        }
      }
      list_.push_back(AnsweredAttribute{tag, keyword, source});
    }

    void AnsweredAttributes::Add(const std::string& keyword, AttributeSource source)
    {
      DcmTagKey tag;
      // The keywords that come through here are the fixed ones and the archive's main tag names,
      // not text from a request, so an unknown one counts as an internal error.
      if (!ParseTagName(tag, keyword))
      {
        throw MorvaneException(ErrorCode_InternalError, "Unknown keyword " + keyword, false);
      }
      Add(tag, keyword, source);
    }

    void AddLevelAttributes(AnsweredAttributes& target, const QidoRsQuery& query)
    {
      const std::vector<ResourceLevel> levels = AnsweredLevels(query);
      for (ResourceLevel level : levels)
      {
        const bool atQueryLevel = (level == query.level);
        switch (level)
        {
          case ResourceLevel_Study:
            AddUsual(target, kStudyAttributes, atQueryLevel);
            break;
          case ResourceLevel_Series:
            AddUsual(target, kSeriesAttributes, atQueryLevel);
            break;
          // Only the instance level is left here, as AnsweredLevels gives no patient level.
          default:
            AddUsual(target, kInstanceAttributes, atQueryLevel);
            break;
        }
        if (query.includeAll)
        {
          // Patient tags come along with the study level, since patients have no level of their
          // own in the list. A series search within a given study therefore gets none of them,
          // even with all fields asked for.
          if (level == ResourceLevel_Study)
          {
            AddMainTags(target, ResourceLevel_Patient);
            // Like the computed rows of the tables, these are left out when the study is only a
            // level above the query.
            if (atQueryLevel)
            {
              for (const char* keyword : kComputedStudyTags)
              {
                target.Add(keyword);
              }
            }
          }
          AddMainTags(target, level);
        }
      }
      // The UIDs of the levels above, which tell where an answer belongs.
      if (query.level >= ResourceLevel_Series)
      {
        target.Add("StudyInstanceUID");
      }
      // The same for the series: its table is skipped when the query names the series, yet the URL
      // of an instance needs the UID.
      if (query.level == ResourceLevel_Instance)
      {
        target.Add("SeriesInstanceUID");
      }
    }
  }
}
