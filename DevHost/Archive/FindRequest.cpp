/*
 * Turns the JSON body of a find request into a checked FindRequest. ParseFindRequest goes through
 * the members one after another, with small readers for lists and counts, and the first wrong one
 * throws through Refuse. A caller must not use the target after an exception, because it may be
 * half filled.
 */
#include "Archive/FindRequest.h"

#include "Dicom/MainDicomTags.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Does not return: the callers carry on below it as if the value had been checked.
      void Refuse(const std::string& message)
      {
        throw MorvaneException(ErrorCode_BadRequest, message, false);
      }

      // A missing member gives an empty list, but one that is present must be an array, so null is
      // refused.
      std::vector<std::string> ReadTextList(const Json::Value& body, const char* member)
      {
        std::vector<std::string> result;
        if (!body.isMember(member))
        {
          return result;
        }
        if (!body[member].isArray())
        {
          Refuse(std::string("\"") + member + "\" must be a list of texts");
        }
        for (const Json::Value& item : body[member])
        {
          if (!item.isString())
          {
            Refuse(std::string("\"") + member + "\" must be a list of texts");
          }
          result.push_back(item.asString());
        }
        return result;
      }

      uint64_t ReadCount(const Json::Value& body, const char* member)
      {
        if (!body.isMember(member))
        {
          return 0;
        }
        // The index takes signed 64-bit numbers: 2^63 and above are refused, not wrapped.
        const Json::Value& value = body[member];
        // JsonCpp judges the value, not the notation: 5.0 is taken as 5, while 1.5, -1 and the
        // text "5" are refused.
        if (!value.isIntegral() || !value.isInt64() || value.asInt64() < 0)
        {
          Refuse(std::string("\"") + member +
                 "\" must be an integer from 0 to 9223372036854775807");
        }
        return value.asUInt64();
      }
    }

    bool IsValidLabel(const std::string& label)
    {
      if (label.empty() || label.size() > 64)
      {
        return false;
      }
      // The test goes byte by byte over ASCII ranges, so accented letters in UTF-8 are refused
      // whatever the locale.
      for (char c : label)
      {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '_' || c == '-'))
        {
          return false;
        }
      }
      return true;
    }

    void ParseFindRequest(FindRequest& target, const Json::Value& body)
    {
      // Clears whatever an earlier use left, the scope included, so a caller that narrows the
      // scope must do it after this call.
      target = FindRequest();
      if (!body.isObject())
      {
        Refuse("The body of tools/find must be a JSON object");
      }
      if (!body.isMember("Level") || !body["Level"].isString() ||
          !LookupLevel(target.level, body["Level"].asString()))
      {
        Refuse("\"Level\" must be one of \"Patient\", \"Study\", \"Series\", \"Instance\"");
      }

      if (body.isMember("Query"))
      {
        const Json::Value& query = body["Query"];
        if (!query.isObject())
        {
          Refuse("\"Query\" must be an object of tag names to texts");
        }
        for (const std::string& name : query.getMemberNames())
        {
          if (!query[name].isString())
          {
            Refuse("The constraint on \"" + name + "\" must be a text");
          }
          FindConstraint constraint;
          constraint.value = query[name].asString();
          if (name == "ModalitiesInStudy")
          {
            constraint.keyword = "Modality";
            constraint.tagLevel = ResourceLevel_Series;
          }
          else if (LookupMainTagLevel(constraint.tagLevel, name))
          {
            constraint.keyword = name;
          }
          else
          {
            Refuse("\"" + name + "\" cannot be searched: the archive indexes only its main tags");
          }
          // Dropped only after the name was checked, so a tag that is not indexed is refused even
          // with "*" as its value.
          if (!constraint.value.empty() && constraint.value != "*")
          {
            target.constraints.push_back(constraint);
          }
        }
      }

      target.labels = ReadTextList(body, "Labels");
      // The list is checked as a whole, and one bad label refuses the request.
      for (const std::string& label : target.labels)
      {
        if (!IsValidLabel(label))
        {
          Refuse("Invalid label \"" + label +
                 "\": use 1 to 64 characters among 0-9, a-z, A-Z, _ and -");
        }
      }

      // When the member is missing the default stays, which is All. A value that is not a text
      // matches none of the three words and is refused like an unknown word.
      if (body.isMember("LabelsConstraint"))
      {
        const std::string constraint =
          body["LabelsConstraint"].isString() ? body["LabelsConstraint"].asString() : "";
        if (constraint == "All")
          target.labelsConstraint = LabelsConstraint_All;
        else if (constraint == "Any")
          target.labelsConstraint = LabelsConstraint_Any;
        else if (constraint == "None")
          target.labelsConstraint = LabelsConstraint_None;
        else
          Refuse("\"LabelsConstraint\" must be \"All\", \"Any\" or \"None\"");
      }

      target.limit = ReadCount(body, "Limit");
      target.since = ReadCount(body, "Since");

      if (body.isMember("Expand"))
      {
        if (!body["Expand"].isBool())
        {
          Refuse("\"Expand\" must be true or false");
        }
        target.expand = body["Expand"].asBool();
      }

      // The names are only checked to be texts; unlike those in "Query", they are not looked up
      // among the main tags.
      target.requestedTags = ReadTextList(body, "RequestedTags");
    }
  }
}
