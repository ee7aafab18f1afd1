/*
 * Flattens the detailed JSON form of a data set by replacing each {"Name", "Type", "Value"} entry
 * with its bare value. SimplifyDataSet chooses the keys and SimplifyValue converts the entries;
 * they call each other for sequences, so nesting in the JSON becomes recursion depth. The format
 * is passed down unchanged, which gives nested items the same kind of key as the top level.
 */
#include "Toolbox.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace
  {
    void SimplifyDataSet(Json::Value& target, const Json::Value& source, DicomToJsonFormat format);

    // One member of the detailed form: {"Name": ..., "Type": ..., "Value": ...}.
    Json::Value SimplifyValue(const Json::Value& entry, DicomToJsonFormat format)
    {
      // The object test must come first, because isMember may not be called on other types such as
      // strings or arrays.
      if (entry.type() != Json::objectValue || !entry.isMember("Type") ||
          entry["Type"].type() != Json::stringValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }

      const std::string type = entry["Type"].asString();
      // A missing "Value" reads as null through the const operator, so a String entry without one
      // gives null, while a Sequence throws below.
      const Json::Value& value = entry["Value"];

      if (type == "String" || type == "Binary")
      {
        // A binary value that was not kept in the detailed form has nothing to show.
        return value.type() == Json::stringValue ? value : Json::Value(Json::nullValue);
      }
      else if (type == "TooLong" || type == "Null")
      {
        return Json::nullValue;
      }
      else if (type == "Sequence")
      {
        if (value.type() != Json::arrayValue)
        {
          throw MorvaneException(ErrorCode_BadFileFormat);
        }

        // Created as an array so that an empty sequence gives [] and not null.
        Json::Value items(Json::arrayValue);
        for (Json::Value::ArrayIndex i = 0; i < value.size(); i++)
        {
          Json::Value item;
          SimplifyDataSet(item, value[i], format);
          items.append(item);
        }
        return items;
      }
      else
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }
    }

    void SimplifyDataSet(Json::Value& target, const Json::Value& source, DicomToJsonFormat format)
    {
      if (source.type() != Json::objectValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }

      Json::Value result(Json::objectValue);
      for (const std::string& tag : source.getMemberNames())
      {
        const Json::Value& entry = source[tag];
        std::string key = tag;

        if (format == DicomToJsonFormat_Simplify)
        {
          if (entry.type() != Json::objectValue || !entry.isMember("Name") ||
              entry["Name"].type() != Json::stringValue)
          {
            throw MorvaneException(ErrorCode_BadFileFormat);
          }
          key = entry["Name"].asString();
        }

        // Two tags with the same name share one key in the Simplify format, and the later one in
        // member order replaces the earlier.
        result[key] = SimplifyValue(entry, format);
      }

      // Swapping at the end leaves target unchanged if an entry throws.
      target.swap(result);
    }
  }

  namespace Toolbox
  {
    void SimplifyDicomAsJson(Json::Value& target, const Json::Value& source,
                             DicomToJsonFormat format)
    {
      if (format != DicomToJsonFormat_Short && format != DicomToJsonFormat_Simplify)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }

      SimplifyDataSet(target, source, format);
    }
  }
}
