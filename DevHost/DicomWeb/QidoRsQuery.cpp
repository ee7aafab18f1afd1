/*
 * Answers QIDO-RS searches from the archive's index. ParseQidoRsQuery turns the query string into
 * matching keys, included fields, limit and offset; AnswerQidoRs takes that query, builds one
 * ordered list of attributes without duplicates, and uses it twice: to tell the archive which tags
 * to return, and to write each record as DICOM JSON. Conditions go to the archive as constraints
 * where they can; time ranges and keys that are not main tags are checked here on the returned
 * records, and then offset and limit are applied here as well. The level and path UIDs of the
 * query are set by the caller, not by the parser.
 */
#include "DicomWeb/QidoRsQuery.h"

#include "Archive/FindRequest.h"
#include "Archive/TagMatcher.h"
#include "Dicom/MainDicomTags.h"
#include "Dicom/ParsedDicomFile.h"
#include "DicomWeb/DicomJsonModel.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dctag.h>

#include <json/value.h>

#include <algorithm>
#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Throws in every case, so callers such as ReadCount and ResolveKey carry on below a call to
      // it without a return of their own.
      void Refuse(const std::string& reason)
      {
        throw MorvaneException(ErrorCode_BadRequest, reason, false);
      }

      // How the value of an answered attribute is found.
      enum Source
      {
        Source_Archive,       // a main tag, or a tag the archive computes at the query's level
        Source_RetrieveUrl,   // the WADO-RS address of the answer
        Source_Availability,  // "ONLINE": every file of the archive is on its disk
      };

      // One row of the tables below. AddUsual turns a row into an AnsweredAttribute by looking its
      // keyword up in the dictionary.
      struct UsualAttribute
      {
        const char* keyword;
        Source source;
        bool computed;  // by the archive, only at this level: left out for the levels above
      };

      // The attributes each level answers unless told otherwise.
      const UsualAttribute kStudyAttributes[] = {
        {"StudyDate", Source_Archive, false},
        {"StudyTime", Source_Archive, false},
        {"AccessionNumber", Source_Archive, false},
        {"InstanceAvailability", Source_Availability, true},
        {"ModalitiesInStudy", Source_Archive, true},
        {"ReferringPhysicianName", Source_Archive, false},
        {"RetrieveURL", Source_RetrieveUrl, true},
        {"PatientName", Source_Archive, false},
        {"PatientID", Source_Archive, false},
        {"PatientBirthDate", Source_Archive, false},
        {"PatientSex", Source_Archive, false},
        {"StudyInstanceUID", Source_Archive, false},
        {"StudyID", Source_Archive, false},
        {"StudyDescription", Source_Archive, false},
        {"NumberOfStudyRelatedSeries", Source_Archive, true},
        {"NumberOfStudyRelatedInstances", Source_Archive, true},
      };

      // InstanceAvailability is not among the usual attributes of a series, so a series answer
      // holds it only if a key or an included field names it.
      const UsualAttribute kSeriesAttributes[] = {
        {"Modality", Source_Archive, false},
        {"SeriesDescription", Source_Archive, false},
        {"SeriesInstanceUID", Source_Archive, false},
        {"SeriesNumber", Source_Archive, false},
        {"SeriesDate", Source_Archive, false},
        {"SeriesTime", Source_Archive, false},
        {"NumberOfSeriesRelatedInstances", Source_Archive, true},
        {"RetrieveURL", Source_RetrieveUrl, true},
      };

      // RetrieveURL is in all three tables but marked as computed, so an answer takes it only from
      // the table of the query's own level.
      const UsualAttribute kInstanceAttributes[] = {
        {"SOPClassUID", Source_Archive, false},
        {"SOPInstanceUID", Source_Archive, false},
        {"InstanceAvailability", Source_Availability, true},
        {"RetrieveURL", Source_RetrieveUrl, true},
        {"InstanceNumber", Source_Archive, false},
        {"NumberOfFrames", Source_Archive, false},
      };

      // What "includefield=all" adds beyond the main tags: the archive's computed tags.
      const char* const kComputedStudyTags[] = {"ModalitiesInStudy", "SOPClassesInStudy",
                                                "NumberOfStudyRelatedSeries",
                                                "NumberOfStudyRelatedInstances"};

      // The tag tells duplicates apart and is the one written to the answer; the keyword is the
      // name under which the value is asked for and read back from the record.
      struct AnsweredAttribute
      {
        DcmTagKey tag;
        std::string keyword;
        Source source;
      };

      // Filled completely before the archive is asked, because the same list decides the requested
      // tags and the contents of each answer.
      class AnsweredAttributes
      {
      public:
        void Add(const DcmTagKey& tag, const std::string& keyword, Source source)
        {
          for (const AnsweredAttribute& existing : list_)
          {
            // The first entry wins with its source, not only its place. A search with RetrieveURL
            // as a key adds it again as Source_Archive, but the usual entry stays and the address
            // is still built here.
            if (existing.tag == tag)
            {
              return;
            }
          }
          list_.push_back(AnsweredAttribute{tag, keyword, source});
        }

        void Add(const std::string& keyword, Source source = Source_Archive)
        {
          DcmTagKey tag;
          // The keywords that come this way are from the tables above and GetMainTagNames, not
          // from the client, so a failure is reported as an internal error and not as a bad
          // request.
          if (!ParseTagName(tag, keyword))
          {
            throw MorvaneException(ErrorCode_InternalError, "Unknown keyword " + keyword, false);
          }
          Add(tag, keyword, source);
        }

        const std::vector<AnsweredAttribute>& Get() const { return list_; }

      private:
        std::vector<AnsweredAttribute> list_;
      };

      // N is deduced from the array, so a table can grow or shrink without a change here.
      template <size_t N>
      void AddUsual(AnsweredAttributes& target, const UsualAttribute (&table)[N], bool queryLevel)
      {
        for (const UsualAttribute& attribute : table)
        {
          // A search of all series also answers study attributes: StudyDate is kept, while
          // ModalitiesInStudy is left out because the archive computes it only for a study query.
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
        // Filled from study down to instance, which sets the order of the attributes. An instance
        // search below a study gives series and instance; below a study and a series, instance
        // alone; with no UID in the path, all three.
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

      // A time without a dash is not a range and is matched like other keys, by the index or by a
      // TagMatcher.
      bool IsTimeRange(const QidoRsKey& key)
      {
        return DcmTag(key.tag).getEVR() == EVR_TM && key.value.find('-') != std::string::npos;
      }

      // For "0900-1015", lower is "0900" and upper is "1015". An empty side is open, so "-1015"
      // has no lower bound.
      bool MatchesTimeRange(const std::string& range, const std::string& value)
      {
        const size_t dash = range.find('-');
        const std::string lower = range.substr(0, dash), upper = range.substr(dash + 1);
        // The value is cut to the length of the upper bound so that a short bound covers its whole
        // minute or hour: "101530" is cut to "1015" and matches "0900-1015", though as full text
        // it sorts after "1015". A record without a time matches no range.
        return !value.empty() && (lower.empty() || value >= lower) &&
               (upper.empty() || value.substr(0, upper.size()) <= upper);
      }

      // Gives an empty text for a missing member, a value that is not a string, or an object that
      // is not one, so callers need no checks before reading a record.
      std::string MemberText(const Json::Value& object, const std::string& keyword)
      {
        return (object.isObject() && object.isMember(keyword) && object[keyword].isString())
                 ? object[keyword].asString()
                 : "";
      }

      uint64_t ReadCount(const std::string& key, const std::string& value)
      {
        // Eighteen digits always fit into 64 bits, so std::stoull cannot overflow. The digit test
        // also refuses "-1", which std::stoull would wrap to a huge number.
        if (value.empty() || value.size() > 18 ||
            value.find_first_not_of("0123456789") != std::string::npos)
        {
          Refuse("\"" + key + "\" must be a whole number from 0 to 999999999999999999, not \"" +
                 value + "\"");
        }
        return std::stoull(value);
      }

      // Sets the tag and the keyword and leaves the value to the caller. Serves both matching keys
      // and included fields.
      void ResolveKey(QidoRsKey& target, const std::string& name)
      {
        // Tested before the dictionary lookup so that a path into a sequence gets its own reason
        // instead of "Unknown query key".
        if (name.find('.') != std::string::npos)
        {
          Refuse("Searching inside sequences is not supported: \"" + name + "\"");
        }
        if (!ParseTagName(target.tag, name))
        {
          Refuse("Unknown query key \"" + name +
                 "\": give a DICOM keyword, eight hexadecimal digits, or one of limit, offset, "
                 "includefield, fuzzymatching");
        }
        if (DcmTag(target.tag).getEVR() == EVR_SQ)
        {
          Refuse("Searching on a sequence is not supported: \"" + name + "\"");
        }
        // The keyword is taken from the tag, not from the name given, so "00100010" and
        // "PatientName" lead to the same text. AnswerQidoRs compares and looks up keywords and
        // relies on this.
        target.keyword = GetTagKeyword(target.tag);
      }
    }

    // Looks at length and alphabet, not at how the dots are placed.
    bool IsDicomUid(const std::string& text)
    {
      return !text.empty() && text.size() <= 64 &&
             text.find_first_not_of("0123456789.") == std::string::npos;
    }

    // Adds to target without clearing it, and a refusal leaves it partly filled. A repeated
    // "limit", "offset" or "fuzzymatching" overwrites the earlier one, while keys and included
    // fields accumulate.
    void ParseQidoRsQuery(QidoRsQuery& target, const RestPairs& arguments)
    {
      for (const auto& argument : arguments)
      {
        const std::string& name = argument.first;
        const std::string& value = argument.second;
        if (name == "limit")
        {
          target.limit = ReadCount(name, value);
        }
        else if (name == "offset")
        {
          target.offset = ReadCount(name, value);
        }
        else if (name == "fuzzymatching")
        {
          if (value != "true" && value != "false")
          {
            Refuse("\"fuzzymatching\" must be \"true\" or \"false\", not \"" + value + "\"");
          }
          target.fuzzyMatching = (value == "true");
        }
        else if (name == "includefield")
        {
          size_t start = 0;
          // Empty fields are skipped: "a,,b" gives "a" and "b". The last field sets start to one
          // past the size, which ends the loop; an empty value takes one round and adds nothing.
          while (start <= value.size())
          {
            size_t end = value.find(',', start);
            if (end == std::string::npos)
            {
              end = value.size();
            }
            const std::string field = value.substr(start, end - start);
            if (field == "all")
            {
              target.includeAll = true;
            }
            else if (!field.empty())
            {
              QidoRsKey key;
              ResolveKey(key, field);
              target.includedFields.push_back(key);
            }
            start = end + 1;
          }
        }
        else
        {
          QidoRsKey key;
          ResolveKey(key, name);
          key.value = value;
          if (DcmTag(key.tag).getEVR() == EVR_UI)
          {
            // The backslash separates the values of a DICOM attribute, so "1.2,1.3" becomes the
            // list "1.2\1.3". This is done for UIDs only, since a comma can be part of a text
            // value.
            std::replace(key.value.begin(), key.value.end(), ',', '\\');
          }
          bool merged = false;
          for (QidoRsKey& existing : target.keys)
          {
            // Keeps one entry for each tag. "PatientID=A" followed by "PatientID=B" gives "A\B";
            // an empty repeat changes nothing, and a value after an empty key is taken without a
            // leading backslash.
            if (existing.tag == key.tag)
            {
              // A repeated key lists alternatives.
              if (!key.value.empty())
              {
                existing.value += (existing.value.empty() ? "" : "\\") + key.value;
              }
              merged = true;
            }
          }
          if (!merged)
          {
            target.keys.push_back(key);
          }
        }
      }
    }

    // Replaces the content of target, but only once the archive has returned, so an exception from
    // the search leaves it as it was.
    void AnswerQidoRs(std::string& target, Archive& archive, const QidoRsQuery& query,
                      const std::string& rootUrl)
    {
      // The attributes of the answers, in order.
      AnsweredAttributes answered;
      const std::vector<ResourceLevel> levels = AnsweredLevels(query);
      for (ResourceLevel level : levels)
      {
        const bool atQueryLevel = (level == query.level);
        switch (level)
        {
          case ResourceLevel_Study:
            AddUsual(answered, kStudyAttributes, atQueryLevel);
            break;
          case ResourceLevel_Series:
            AddUsual(answered, kSeriesAttributes, atQueryLevel);
            break;
          default:
            AddUsual(answered, kInstanceAttributes, atQueryLevel);
            break;
        }
        if (query.includeAll)
        {
          if (level == ResourceLevel_Study)
          {
            // No search has the patient level, so the patient's main tags come with those of the
            // study.
            AddMainTags(answered, ResourceLevel_Patient);
            if (atQueryLevel)
            {
              for (const char* keyword : kComputedStudyTags)
              {
                answered.Add(keyword);
              }
            }
          }
          AddMainTags(answered, level);
        }
      }
      // The UIDs of the levels above, which tell where an answer belongs.
      if (query.level >= ResourceLevel_Series)
      {
        // Changes nothing when the study table has already added it. When the path names the
        // study, that table is not used, and without this line the UID would not be requested and
        // RetrieveURL would lack it.
        answered.Add("StudyInstanceUID");
      }
      if (query.level == ResourceLevel_Instance)
      {
        answered.Add("SeriesInstanceUID");
      }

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

      // Conditions checked on the returned records. The time ranges are pointers into query.keys,
      // which stays unchanged during the call.
      std::vector<std::pair<std::string, std::unique_ptr<TagMatcher>>> laterMatches;
      std::vector<const QidoRsKey*> timeRanges;
      for (const QidoRsKey& key : query.keys)
      {
        ResourceLevel tagLevel = ResourceLevel_Patient;
        const bool isMain = LookupMainTagLevel(tagLevel, key.keyword);
        // A study has no single modality, so this key becomes a condition on the Modality of its
        // series: "CT" selects studies through their CT series.
        const bool isModalities =
          (key.keyword == "ModalitiesInStudy" && query.level == ResourceLevel_Study);
        // A key of a lower level selects through the resources below; it is not answered,
        // since one answer stands for many of them.
        if (!isMain || tagLevel <= query.level || isModalities)
        {
          answered.Add(key.tag, key.keyword, Source_Archive);
        }
        std::string value = key.value;
        // Such a key sets no condition. The test comes after the key was added to the answers, so
        // the attribute is still returned.
        if (value.empty() || value == "*")
        {
          continue;
        }
        // Fuzzy matching here means a name found anywhere in the value: "smith" becomes "*smith*".
        // A value that already has wildcards is left as the client wrote it.
        if (query.fuzzyMatching && DcmTag(key.tag).getEVR() == EVR_PN &&
            value.find_first_of("*?") == std::string::npos)
        {
          value = "*" + value + "*";
        }

        // Must come before the test for main tags, or a range such as "0900-1015" on StudyTime
        // would go to the archive as an ordinary constraint instead of to MatchesTimeRange.
        if (IsTimeRange(key))
        {
          timeRanges.push_back(&key);
        }
        else if (isModalities)
        {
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
        answered.Add(field.tag, field.keyword, Source_Archive);
      }

      for (const AnsweredAttribute& attribute : answered.Get())
      {
        // The other two sources are filled in below without a value of that name from the archive.
        if (attribute.source == Source_Archive)
        {
          request.requestedTags.push_back(attribute.keyword);
        }
      }
      for (const auto& later : laterMatches)
      {
        request.requestedTags.push_back(later.first);
      }
      for (const QidoRsKey* range : timeRanges)
      {
        // The comparison below reads the time from the requested tags, and a time key of a lower
        // level was not added to the answers above.
        request.requestedTags.push_back(range->keyword);
      }

      // With conditions left to check, offset and limit must wait: a limit of 10 given to the
      // archive would return ten records, of which perhaps three match, though more matches
      // follow.
      const bool filteredAfterwards = !laterMatches.empty() || !timeRanges.empty();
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
        // A record without this member gives a null value here, which MemberText reads as empty
        // texts.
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
          // The counter moves only for matching records, since a failed match ends the test first.
          // With an offset of 2, the first two matches see 0 and 1 and are skipped; the third sees
          // 2 and is written.
          if (!matches || skipped++ < query.offset)
          {
            continue;
          }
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
            case Source_Archive:
              value = MemberText(values, attribute.keyword);
              break;
            case Source_Availability:
              value = "ONLINE";
              break;
            case Source_RetrieveUrl:
              // Built from the UIDs of the record, so an answer from a search of all series still
              // gets its own address, such as rootUrl followed by "/studies/1.2/series/1.2.3".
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
          // An attribute without a value, or with one DCMTK does not accept for its type, is still
          // written as an empty element, so the answers to a search all hold the same attributes.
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
