/*
 * Turns the identifiers of C-FIND and C-MOVE requests into searches of the archive, and for C-FIND
 * turns the records found back into DICOM data sets. Both entry points read the level first, since
 * it decides which keys may constrain the search, then build a JSON body that ParseFindRequest
 * parses and Archive::Find runs. For a C-FIND, the keys that the body cannot express are checked
 * against each returned record before an answer is built. No state is kept between calls: the
 * archive is passed in and the results go to the caller's arguments.
 */
#include "DicomServices/ArchiveQuery.h"

#include "Archive/FindRequest.h"
#include "Archive/TagMatcher.h"
#include "Dicom/MainDicomTags.h"
#include "Dicom/ParsedDicomFile.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <json/value.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // One key of a query: the keyword names it in the JSON exchanged with the archive, the tag
      // places its value in the answer.
      struct QueryKey
      {
        DcmTagKey tag;
        std::string keyword;
        std::string value;
      };

      // Indexed by ResourceLevel, so the order must follow that enumeration from patient to
      // instance.
      const DcmTagKey kUniqueKeys[] = {DCM_PatientID, DCM_StudyInstanceUID, DCM_SeriesInstanceUID,
                                       DCM_SOPInstanceUID};

      // The first three are written into each answer by AnswerArchiveQuery itself. Group 0x0002
      // belongs to the file header and element 0x0000 is a group length, so neither describes a
      // resource.
      bool IsSkippedKey(const DcmTagKey& tag)
      {
        return tag == DCM_QueryRetrieveLevel || tag == DCM_SpecificCharacterSet ||
               tag == DCM_RetrieveAETitle || tag.getGroup() == 0x0002 || tag.getElement() == 0x0000;
      }

      // The keys of the query, its values in UTF-8.
      std::vector<QueryKey> ReadKeys(const DcmDataset& query)
      {
        // DcmFileFormat copies the data set it is given, so the conversion below leaves the
        // caller's query unchanged despite the const_cast.
        ParsedDicomFile file(
          std::unique_ptr<DcmFileFormat>(new DcmFileFormat(const_cast<DcmDataset*>(&query))));
        // Must come before the values are read: they are compared with the archive's text, and the
        // answers declare UTF-8.
        file.ConvertToUtf8();
        DcmDataset& dataset = file.GetDataset();

        std::vector<QueryKey> keys;
        for (unsigned long i = 0; i < dataset.card(); i++)
        {
          DcmElement* element = dataset.getElement(i);
          const DcmTagKey tag = element->getTag().getXTag();
          // A sequence has no single text to match or to return, so it is left out of the answers
          // as well.
          if (IsSkippedKey(tag) || element->ident() == EVR_SQ)
          {
            continue;
          }
          QueryKey key;
          key.tag = tag;
          key.keyword = GetTagKeyword(tag);
          key.value = GetElementText(dataset, tag);
          // Some peers send the padding of odd-length values (a NUL or a blank) as part of them.
          key.value.erase(key.value.find_last_not_of(std::string(" \0", 2)) + 1);
          keys.push_back(key);
        }
        return keys;
      }

      // Gives the empty string for a record without the member or with one that is not a string,
      // so callers treat both as "no value".
      std::string MemberText(const Json::Value& object, const std::string& keyword)
      {
        return (object.isObject() && object.isMember(keyword) && object[keyword].isString())
                 ? object[keyword].asString()
                 : "";
      }

      // Times are not indexed as ranges by tools/find: "A-B" on a time key is compared here.
      bool IsTimeRange(const QueryKey& key)
      {
        // The value representation comes from the DICOM dictionary, not from the query: a hyphen
        // in a date or a UID list does not make it a time range.
        DcmTag tag(key.tag);
        return tag.getEVR() == EVR_TM && key.value.find('-') != std::string::npos;
      }

      // Compares as text, which works because times are written from hours down to fractions. The
      // upper bound covers all that begins with it: "0800-1200" accepts "120030", whose first four
      // characters equal "1200", and refuses "120100". A missing bound is open, as in "-1200", but
      // a resource without a time does not match.
      bool MatchesTimeRange(const std::string& range, const std::string& value)
      {
        const size_t dash = range.find('-');
        const std::string lower = range.substr(0, dash), upper = range.substr(dash + 1);
        return !value.empty() && (lower.empty() || value >= lower) &&
               (upper.empty() || value.substr(0, upper.size()) <= upper);
      }
    }

    bool ReadQueryLevel(ResourceLevel& level, DcmItem& identifier)
    {
      std::string text = GetElementText(identifier, DCM_QueryRetrieveLevel);
      // DICOM pads text to an even length, so "STUDY" arrives as "STUDY ". The comparison below is
      // exact and in capitals, and `level` is left untouched when nothing matches.
      while (!text.empty() && text.back() == ' ')
      {
        text.pop_back();
      }
      if (text == "PATIENT")
        level = ResourceLevel_Patient;
      else if (text == "STUDY")
        level = ResourceLevel_Study;
      else if (text == "SERIES")
        level = ResourceLevel_Series;
      else if (text == "IMAGE")
        level = ResourceLevel_Instance;
      else
        return false;
      return true;
    }

    const char* GetQueryLevelText(ResourceLevel level)
    {
      switch (level)
      {
        case ResourceLevel_Patient:
          return "PATIENT";
        case ResourceLevel_Study:
          return "STUDY";
        case ResourceLevel_Series:
          return "SERIES";
        default:
          return "IMAGE";
      }
    }

    void AnswerArchiveQuery(std::vector<std::unique_ptr<DcmDataset>>& answers, Archive& archive,
                            const DcmDataset& query, const std::string& retrieveAet)
    {
      ResourceLevel level;
      // The const_cast is needed because ReadQueryLevel takes a modifiable item; it only reads
      // from it.
      if (!ReadQueryLevel(level, const_cast<DcmDataset&>(query)))
      {
        throw MorvaneException(ErrorCode_BadRequest, "The query has no valid QueryRetrieveLevel",
                               false);
      }
      // Must stay unchanged until the end of the function, as timeRanges points into it.
      const std::vector<QueryKey> keys = ReadKeys(query);

      // Main tags of this level and above are matched by the index; the others afterwards.
      Json::Value body;
      body["Level"] = GetLevelName(level);
      body["Expand"] = true;
      body["Query"] = Json::objectValue;
      body["RequestedTags"] = Json::arrayValue;
      std::vector<std::pair<std::string, std::unique_ptr<TagMatcher>>> laterMatches;
      std::vector<const QueryKey*> timeRanges;
      for (const QueryKey& key : keys)
      {
        // Requested even when it has no constraint, since the answer returns each key and the
        // later checks read their values from here.
        body["RequestedTags"].append(key.keyword);
        // An empty value or a lone "*" matches everything, including resources without the tag, so
        // it must not become a constraint.
        if (key.value.empty() || key.value == "*")
        {
          continue;
        }
        ResourceLevel tagLevel;
        if (IsTimeRange(key))
        {
          timeRanges.push_back(&key);
        }
        else if ((LookupMainTagLevel(tagLevel, key.keyword) && tagLevel <= level) ||
                 key.keyword == "ModalitiesInStudy")
        {
          body["Query"][key.keyword] = key.value;
        }
        else
        {
          laterMatches.emplace_back(
            key.keyword, std::unique_ptr<TagMatcher>(new TagMatcher(key.keyword, key.value)));
        }
      }
      if (level != ResourceLevel_Study)
      {
        // ModalitiesInStudy constrains the series: meaningful at the study level only.
        body["Query"].removeMember("ModalitiesInStudy");
      }

      FindRequest request;
      ParseFindRequest(request, body);
      Json::Value records;
      archive.Find(records, request);

      for (const Json::Value& record : records)
      {
        const Json::Value& values = record["RequestedTags"];
        // A record must pass each later matcher and each time range; with neither, the index alone
        // decides.
        bool matches = true;
        for (const auto& later : laterMatches)
        {
          matches = matches && later.second->Matches(MemberText(values, later.first));
        }
        for (const QueryKey* range : timeRanges)
        {
          matches = matches && MatchesTimeRange(range->value, MemberText(values, range->keyword));
        }
        if (!matches)
        {
          continue;
        }

        std::unique_ptr<DcmDataset> answer(new DcmDataset);
        // "ISO_IR 192" is UTF-8, the encoding of the values inserted below.
        answer->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
        answer->putAndInsertString(DCM_QueryRetrieveLevel, GetQueryLevelText(level));
        answer->putAndInsertString(DCM_RetrieveAETitle, retrieveAet.c_str());
        for (const QueryKey& key : keys)
        {
          const std::string value = MemberText(values, key.keyword);
          // A key without a value, or whose value its element refuses, is still returned, but
          // empty, so that the peer sees each key it asked for.
          if (value.empty() ||
              answer->putAndInsertOFStringArray(key.tag, OFString(value.c_str(), value.size()))
                .bad())
          {
            answer->insertEmptyElement(key.tag);
          }
        }
        answers.push_back(std::move(answer));
      }
    }

    void FindMovedResources(std::vector<std::string>& ids, ResourceLevel& level, Archive& archive,
                            const DcmDataset& identifier)
    {
      // Only read below; the cast serves the signature of ReadQueryLevel.
      DcmDataset& dataset = const_cast<DcmDataset&>(identifier);
      if (!ReadQueryLevel(level, dataset))
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               "The C-MOVE identifier has no valid QueryRetrieveLevel", false);
      }

      Json::Value body;
      body["Level"] = GetLevelName(level);
      body["Query"] = Json::objectValue;
      // Keys below the level are ignored: at the series level, PatientID, StudyInstanceUID and
      // SeriesInstanceUID are read and SOPInstanceUID is not.
      for (int i = 0; i <= static_cast<int>(level); i++)
      {
        std::string value = GetElementText(dataset, kUniqueKeys[i]);
        while (!value.empty() && value.back() == ' ')
        {
          value.pop_back();
        }
        // A "*" is dropped like an empty value, so at the queried level it leads to the exception
        // below instead of moving everything.
        if (!value.empty() && value != "*")
        {
          body["Query"][GetTagKeyword(kUniqueKeys[i])] = value;
        }
      }
      // The keys above the level are optional, but the level's own key is required: without it, a
      // series move naming only a study would select all of its series.
      if (!body["Query"].isMember(GetTagKeyword(kUniqueKeys[level])))
      {
        throw MorvaneException(
          ErrorCode_BadRequest,
          std::string("The C-MOVE identifier has no ") + GetTagKeyword(kUniqueKeys[level]), false);
      }

      FindRequest request;
      ParseFindRequest(request, body);
      Json::Value found;
      archive.Find(found, request);
      // Cleared only after the search, so an exception leaves the caller's list as it was.
      ids.clear();
      for (const Json::Value& id : found)
      {
        // Without "Expand" in the body, the search gives plain identifiers, not objects.
        ids.push_back(id.asString());
      }
    }
  }
}
