/*
 * Walks a DICOM JSON dataset member by member and builds the matching tag tree, calling itself for
 * the items of sequences. Each member runs through a chain of cases (sequence, bulk data, no
 * value, then text), and the first match decides the entry's type. What does not fit throws, and
 * the target may by then hold part of a tree, so it is not to be used after an exception.
 */
#include "DicomWeb/DicomWebClientJson.h"

#include "Dicom/ParsedDicomFile.h"

#include "MorvaneException.h"

#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void ThrowNotInModel(const std::string& key, const std::string& why)
      {
        throw MorvaneException(
          ErrorCode_NetworkProtocol,
          "The DICOMweb answer is not in the DICOM JSON model: " + key + " " + why, false);
      }

      // The length and digit checks come first so that std::stoul cannot throw or accept a sign or
      // "0x"; eight hexadecimal digits fit in 32 bits. "0020000D" gives group 0x0020 from the high
      // half and element 0x000D from the low half. On false the tag is left as it was.
      bool ParseTagKey(DcmTagKey& tag, const std::string& key)
      {
        if (key.size() != 8 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        {
          return false;
        }
        const unsigned long value = std::stoul(key, nullptr, 16);
        tag.set(static_cast<Uint16>(value >> 16), static_cast<Uint16>(value & 0xffff));
        return true;
      }

      // Whole numbers go through the integer forms so that large ones keep all their digits.
      // Others get 15 significant digits, which writes 0.1 as "0.1" without its binary rounding
      // error and fits in the 32 bytes.
      std::string FormatNumber(const Json::Value& number)
      {
        if (number.isInt64())
        {
          return std::to_string(number.asInt64());
        }
        if (number.isUInt64())
        {
          return std::to_string(number.asUInt64());
        }
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%.15g", number.asDouble());
        return buffer;
      }

      std::string FormatValue(const Json::Value& value, const std::string& key)
      {
        // A null among several values becomes empty text and so keeps its place: ["A", null, "B"]
        // is joined as A\\B.
        if (value.isNull())
        {
          return "";
        }
        if (value.isString())
        {
          return value.asString();
        }
        if (value.isNumeric())
        {
          return FormatNumber(value);
        }
        if (value.isObject())
        {
          // A person name: its alphabetic form is the one the host shows.
          const Json::Value& alphabetic = value["Alphabetic"];
          return alphabetic.isString() ? alphabetic.asString() : std::string();
        }
        ThrowNotInModel(key, "has a value that is neither text, a number nor a person name");
      }
    }

    void ConvertDicomJsonToTagsTree(Json::Value& target, const Json::Value& dataset)
    {
      if (!dataset.isObject())
      {
        ThrowNotInModel("an answer", "is not an object");
      }
      target = Json::objectValue;
      for (const std::string& key : dataset.getMemberNames())
      {
        DcmTagKey tag;
        const Json::Value& element = dataset[key];
        if (!ParseTagKey(tag, key) || !element.isObject())
        {
          ThrowNotInModel(key, "is not a tag with its element");
        }
        const std::string vr = element["vr"].isString() ? element["vr"].asString() : "";
        const Json::Value& values = element["Value"];

        Json::Value entry;
        entry["Name"] = GetTagKeyword(tag);
        // Sequences are tested first, so one without items gets an empty list and not "Null".
        if (vr == "SQ")
        {
          entry["Type"] = "Sequence";
          entry["Value"] = Json::arrayValue;
          if (values.isArray())
          {
            for (const Json::Value& item : values)
            {
              Json::Value tree;
              ConvertDicomJsonToTagsTree(tree, item);
              entry["Value"].append(tree);
            }
          }
        }
        else if (element.isMember("InlineBinary") || element.isMember("BulkDataURI"))
        {
          entry["Type"] = "Binary";
          entry["Value"] = Json::nullValue;
        }
        else if (!values.isArray() || values.empty())
        {
          // An absent "Value" reads as null here and is accepted, as is an empty list; another
          // kind of value is refused.
          if (!values.isNull() && !values.isArray())
          {
            ThrowNotInModel(key, "has a \"Value\" that is not a list");
          }
          entry["Type"] = "Null";
          entry["Value"] = Json::nullValue;
        }
        else
        {
          std::string text;
          for (Json::ArrayIndex i = 0; i < values.size(); i++)
          {
            text += (i == 0 ? "" : "\\") + FormatValue(values[i], key);
          }
          entry["Type"] = "String";
          entry["Value"] = text;
        }
        target[FormatTagKey(tag)] = entry;
      }
    }
  }
}
