/*
 * Answers a QIDO-RS search: it turns the query into an archive request and writes the records
 * found as a JSON array of DICOM datasets. Keys on main tags become constraints of the request,
 * while time ranges and keys on other tags are checked on the records afterwards. That split also
 * decides who applies offset and limit, the archive or the loop here. The list of answered
 * attributes drives both the tags requested and the elements written.
 */
#include "DicomWeb/QidoRsQuery.h"

#include "Archive/FindRequest.h"
#include "Archive/TagMatcher.h"
#include "Dicom/MainDicomTags.h"
#include "DicomWeb/DicomJsonModel.h"
#include "DicomWeb/QidoRsAnsweredAttributes.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dctag.h>

#include <json/value.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      bool IsTimeRange(const QidoRsKey& key)
      {
        return DcmTag(key.tag).getEVR() == EVR_TM && key.value.find('-') != std::string::npos;
      }

      bool MatchesTimeRange(const std::string& range, const std::string& value)
      {
        // Relies on IsTimeRange having found a dash. Times compare as text: for "1000-1130" the
        // value "113045" passes, since only its first 4 characters are held against "1130". An
        // empty side leaves the range open, and an empty value never matches.
        const size_t dash = range.find('-');
        const std::string lower = range.substr(0, dash), upper = range.substr(dash + 1);
        return !value.empty() && (lower.empty() || value >= lower) &&
               (upper.empty() || value.substr(0, upper.size()) <= upper);
      }

      std::string MemberText(const Json::Value& object, const std::string& keyword)
      {
        // A missing member, or one that is not a string, reads as empty text, so callers treat it
        // like an attribute without a value.
        return (object.isObject() && object.isMember(keyword) && object[keyword].isString())
                 ? object[keyword].asString()
                 : "";
      }
    }

    void AnswerQidoRs(std::string& target, Archive& archive, const QidoRsQuery& query,
                      const std::string& rootUrl)
    {
      // The attributes of the answers, in order.
      AnsweredAttributes answered;
      AddLevelAttributes(answered, query);

      FindRequest request;
      request.level = query.level;
      request.expand = true;
      if (!query.studyInstanceUid.empty())
      {
        request.constraints.push_back(
          FindConstraint{"StudyInstanceUID", ResourceLevel_Study, query.studyInstanceUid});
      }
      if (!query.seriesInstanceUid.empty())
      {
        request.constraints.push_back(
          FindConstraint{"SeriesInstanceUID", ResourceLevel_Series, query.seriesInstanceUid});
      }

      std::vector<std::pair<std::string, std::unique_ptr<TagMatcher>>> laterMatches;
      std::vector<const QidoRsKey*> timeRanges;
      for (const QidoRsKey& key : query.keys)
      {
        ResourceLevel tagLevel = ResourceLevel_Patient;
        const bool isMain = LookupMainTagLevel(tagLevel, key.keyword);
        const bool isModalities =
          (key.keyword == "ModalitiesInStudy" && query.level == ResourceLevel_Study);
        // A key of a lower level selects through the resources below; it is not answered,
        // since one answer stands for many of them.
        if (!isMain || tagLevel <= query.level || isModalities)
        {
          answered.Add(key.tag, key.keyword, AttributeSource_Archive);
        }
        std::string value = key.value;
        // A key that matches anything adds no constraint, but it was already added to the answer
        // above, which is how a caller asks for an attribute.
        if (value.empty() || value == "*")
        {
          continue;
        }
        // Under fuzzy matching a name such as "SMITH" is searched as "*SMITH*"; a name that brings
        // its own wildcards stays as sent.
        if (query.fuzzyMatching && DcmTag(key.tag).getEVR() == EVR_PN &&
            value.find_first_of("*?") == std::string::npos)
        {
          value = "*" + value + "*";
        }

        // Comes before the main tag test, so that a range on StudyTime is checked here and not
        // sent to the archive as a constraint.
        if (IsTimeRange(key))
        {
          timeRanges.push_back(&key);
        }
        else if (isModalities)
        {
          // The modalities of a study are a computed tag, so the search goes through the Modality
          // of its series.
          request.constraints.push_back(FindConstraint{"Modality", ResourceLevel_Series, value});
        }
        else if (isMain)
        {
          request.constraints.push_back(FindConstraint{key.keyword, tagLevel, value});
        }
        else
        {
          laterMatches.emplace_back(
            key.keyword, std::unique_ptr<TagMatcher>(new TagMatcher(key.keyword, value)));
        }
      }
      for (const QidoRsKey& field : query.includedFields)
      {
        answered.Add(field.tag, field.keyword, AttributeSource_Archive);
      }

      for (const AnsweredAttribute& attribute : answered.Get())
      {
        // Availability and retrieve URL are made below and not requested. The UIDs in the URL are,
        // because AddLevelAttributes lists those of the query's level and of the levels above.
        if (attribute.source == AttributeSource_Archive)
        {
          request.requestedTags.push_back(attribute.keyword);
        }
      }
      // Tags that are only filtered on have to be requested too: a SeriesTime range in a study
      // search is not answered, yet its value is needed for the match.
      for (const auto& later : laterMatches)
      {
        request.requestedTags.push_back(later.first);
      }
      for (const QidoRsKey* range : timeRanges)
      {
        request.requestedTags.push_back(range->keyword);
      }

      const bool filteredAfterwards = !laterMatches.empty() || !timeRanges.empty();
      // Paging by the archive would count records that the later filters drop: of its first 10
      // only 3 might match, and the page would come out short.
      if (!filteredAfterwards)
      {
        request.limit = query.limit;
        request.since = query.offset;
      }

      Json::Value records;
      archive.Find(records, request);

      target = "[";
      uint64_t skipped = 0;
      uint64_t count = 0;
      for (const Json::Value& record : records)
      {
        const Json::Value& values = record["RequestedTags"];
        if (filteredAfterwards)
        {
          bool matches = true;
          for (const auto& later : laterMatches)
          {
            matches = matches && later.second->Matches(MemberText(values, later.first));
          }
          for (const QidoRsKey* range : timeRanges)
          {
            matches = matches && MatchesTimeRange(range->value, MemberText(values, range->keyword));
          }
          // The order of the two tests matters: a record that does not match must not use up the
          // offset. With offset 2, the first two matching records are passed over.
          if (!matches || skipped++ < query.offset)
          {
            continue;
          }
          // A limit of 0 means no limit.
          if (query.limit != 0 && count >= query.limit)
          {
            break;
          }
        }

        DcmDataset answer;
        for (const AnsweredAttribute& attribute : answered.Get())
        {
          std::string value;
          switch (attribute.source)
          {
            case AttributeSource_Archive:
              value = MemberText(values, attribute.keyword);
              break;
            case AttributeSource_Availability:
              value = "ONLINE";
              break;
            case AttributeSource_RetrieveUrl:
              // Grows with the level of the query: "/studies/1.2" for a study,
              // "/studies/1.2/series/1.2.3" for a series, and "/instances/" with its UID after
              // that for an instance.
              value = rootUrl + "/studies/" + MemberText(values, "StudyInstanceUID");
              if (query.level >= ResourceLevel_Series)
              {
                value += "/series/" + MemberText(values, "SeriesInstanceUID");
              }
              if (query.level == ResourceLevel_Instance)
              {
                value += "/instances/" + MemberText(values, "SOPInstanceUID");
              }
              break;
          }
          // An attribute without a value, or with one that DCMTK refuses, is still answered, as an
          // empty element.
          if (value.empty() ||
              answer.putAndInsertOFStringArray(attribute.tag, OFString(value.c_str(), value.size()))
                .bad())
          {
            answer.insertEmptyElement(attribute.tag);
          }
        }
        if (count > 0)
        {
          target += ",";
        }
        WriteDicomJson(target, answer, "");
        count++;
      }
      target += "]";
    }
  }
}
