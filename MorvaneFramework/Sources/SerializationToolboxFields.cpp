/*
 * Reads typed fields from JSON objects and writes new ones, with the checks kept in a few shared
 * helpers. A reader gets its member through RequireField, tests the JSON type, then converts; the
 * forms with a default ask IsAbsent first and fall through to the plain form when the field
 * exists. Container readers fill a local container and swap it in at the end. Writers build the
 * complete array or object before NewField touches the target, so a refused write leaves the
 * target as it was.
 */
#include "SerializationToolbox.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace SerializationToolbox
  {
    namespace
    {
      // The field of `value` if `value` is an object that has it, else null.
      const Json::Value* LookupField(const Json::Value& value, const std::string& field)
      {
        // The type test must come first, since isMember() may not be called on a string, number or
        // array. The membership test keeps an absent field apart from one that holds null: the
        // const operator[] gives a null value for both.
        if (value.type() != Json::objectValue || !value.isMember(field))
        {
          return nullptr;
        }
        // Points into `value`, so the result is good for as long as the caller keeps that object
        // alive and unmodified.
        return &value[field];
      }

      MorvaneException FieldError(const char* text, const std::string& field)
      {
        return MorvaneException(ErrorCode_BadFileFormat, text + field, true);
      }

      const char* const kString = "String value expected in field: ";
      const char* const kInteger = "Integer value expected in field: ";
      const char* const kUnsigned = "Unsigned integer value expected in field: ";
      const char* const kBoolean = "Boolean value expected in field: ";
      const char* const kSetOfTags = "Set of DICOM tags expected in field: ";
      const char* const kMapOfStrings =
        "Associative array of strings to strings expected in field: ";
      // Used when a member of the map is not a string, while kMapOfStrings reports a field that is
      // missing or not an object. The two texts differ by a single letter, "string" against
      // "strings".
      const char* const kMapOfStringsMember =
        "Associative array of string to strings expected in field: ";
      const char* const kMapOfTags =
        "Associative array of DICOM tags to strings expected in field: ";

      // Refuses a missing field too: the forms with a default check for absence first.
      const Json::Value& RequireField(const Json::Value& value, const std::string& field,
                                      const char* error)
      {
        const Json::Value* member = LookupField(value, field);
        if (member == nullptr)
        {
          throw FieldError(error, field);
        }
        return *member;
      }

      // Tells "use the default" apart from "malformed input": a value that is not an object throws
      // instead of counting as absent. A field present with the value null is not absent either,
      // so {"a": null} goes on to the plain reader and fails its type test.
      bool IsAbsent(const Json::Value& value, const std::string& field, const char* error)
      {
        if (value.type() != Json::objectValue)
        {
          throw FieldError(error, field);
        }
        return !value.isMember(field);
      }

      // Creates the member and returns a reference for the caller to assign through. An existing
      // field is refused rather than overwritten. A default-constructed Json::Value is null, not
      // an object, so callers must start from Json::Value(Json::objectValue).
      Json::Value& NewField(Json::Value& target, const std::string& field)
      {
        if (target.type() != Json::objectValue || target.isMember(field))
        {
          throw MorvaneException(ErrorCode_BadFileFormat);
        }
        return target[field];
      }

      // Works for a vector, list or set of strings; the JSON array follows the container's
      // iteration order, so a set comes out sorted.
      template <typename Container>
      void WriteStrings(Json::Value& target, const Container& values, const std::string& field)
      {
        // The explicit type makes an empty container come out as [] instead of null, which
        // ReadArrayOfStrings would refuse.
        Json::Value array(Json::arrayValue);
        for (const std::string& item : values)
        {
          array.append(item);
        }
        NewField(target, field) = array;
      }
    }

    std::string ReadString(const Json::Value& value, const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kString);
      if (member.type() != Json::stringValue)
      {
        throw FieldError(kString, field);
      }
      return member.asString();
    }

    std::string ReadString(const Json::Value& value, const std::string& field,
                           const std::string& defaultValue)
    {
      // The second lookup inside ReadString repeats the checks, so a field that is present with
      // the wrong type throws and does not fall back to the default.
      return IsAbsent(value, field, kString) ? defaultValue : ReadString(value, field);
    }

    int ReadInteger(const Json::Value& value, const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kInteger);
      // Both integer types are accepted because a JSON integer may be stored as signed or
      // unsigned. The type test is needed besides isInt(), which also accepts a real such as 3.0.
      // The range test refuses 2147483648, one above the largest 32-bit int, before asInt() is
      // reached.
      if ((member.type() != Json::intValue && member.type() != Json::uintValue) || !member.isInt())
      {
        throw FieldError(kInteger, field);
      }
      return member.asInt();
    }

    int ReadInteger(const Json::Value& value, const std::string& field, int defaultValue)
    {
      return IsAbsent(value, field, kInteger) ? defaultValue : ReadInteger(value, field);
    }

    unsigned int ReadUnsignedInteger(const Json::Value& value, const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kUnsigned);
      // isUInt() does the sign check as well as the range check: -1 is stored as a signed integer
      // and fails here, and so does 4294967296 where unsigned int has 32 bits.
      if ((member.type() != Json::intValue && member.type() != Json::uintValue) || !member.isUInt())
      {
        throw FieldError(kUnsigned, field);
      }
      return member.asUInt();
    }

    unsigned int ReadUnsignedInteger(const Json::Value& value, const std::string& field,
                                     unsigned int defaultValue)
    {
      return IsAbsent(value, field, kUnsigned) ? defaultValue : ReadUnsignedInteger(value, field);
    }

    bool ReadBoolean(const Json::Value& value, const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kBoolean);
      // Numbers are not converted: 0 and 1 are refused here, although asBool() itself would accept
      // them.
      if (member.type() != Json::booleanValue)
      {
        throw FieldError(kBoolean, field);
      }
      return member.asBool();
    }

    bool ReadBoolean(const Json::Value& value, const std::string& field, bool defaultValue)
    {
      return IsAbsent(value, field, kBoolean) ? defaultValue : ReadBoolean(value, field);
    }

    void ReadSetOfTags(std::set<DicomTag>& target, const Json::Value& value,
                       const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kSetOfTags);
      if (member.type() != Json::arrayValue)
      {
        throw FieldError(kSetOfTags, field);
      }

      std::set<DicomTag> tags;
      for (Json::Value::ArrayIndex i = 0; i < member.size(); i++)
      {
        DicomTag tag(0, 0);
        // The type test guards asCString(), which throws its own exception on a value that is not
        // a string.
        if (member[i].type() != Json::stringValue ||
            !DicomTag::ParseHexadecimal(tag, member[i].asCString()))
        {
          throw FieldError(kSetOfTags, field);
        }
        // Array entries that parse to the same tag collapse into one, so the set can be smaller
        // than the array.
        tags.insert(tag);
      }

      // Reached after the last entry has parsed; an earlier throw leaves the caller's set as it
      // was. The previous contents are dropped with the local set.
      target.swap(tags);
    }

    void ReadMapOfStrings(std::map<std::string, std::string>& target, const Json::Value& value,
                          const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kMapOfStrings);
      if (member.type() != Json::objectValue)
      {
        throw FieldError(kMapOfStrings, field);
      }

      std::map<std::string, std::string> values;
      for (const std::string& name : member.getMemberNames())
      {
        if (member[name].type() != Json::stringValue)
        {
          throw FieldError(kMapOfStringsMember, field);
        }
        values[name] = member[name].asString();
      }

      target.swap(values);
    }

    void ReadMapOfTags(std::map<DicomTag, std::string>& target, const Json::Value& value,
                       const std::string& field)
    {
      const Json::Value& member = RequireField(value, field, kMapOfTags);
      if (member.type() != Json::objectValue)
      {
        throw FieldError(kMapOfTags, field);
      }

      std::map<DicomTag, std::string> values;
      for (const std::string& name : member.getMemberNames())
      {
        DicomTag tag(0, 0);
        // Both halves of the entry are checked before anything is stored: the member must be a
        // string and its name must parse as a tag. Either failure gives the same error text.
        if (member[name].type() != Json::stringValue ||
            !DicomTag::ParseHexadecimal(tag, name.c_str()))
        {
          throw FieldError(kMapOfTags, field);
        }
        // Two distinct names that parse to the same tag share one entry, and the one visited later
        // replaces the earlier text.
        values[tag] = member[name].asString();
      }

      target.swap(values);
    }

    void WriteArrayOfStrings(Json::Value& target, const std::vector<std::string>& values,
                             const std::string& field)
    {
      WriteStrings(target, values, field);
    }

    void WriteListOfStrings(Json::Value& target, const std::list<std::string>& values,
                            const std::string& field)
    {
      WriteStrings(target, values, field);
    }

    void WriteSetOfStrings(Json::Value& target, const std::set<std::string>& values,
                           const std::string& field)
    {
      WriteStrings(target, values, field);
    }

    void WriteSetOfTags(Json::Value& target, const std::set<DicomTag>& tags,
                        const std::string& field)
    {
      Json::Value array(Json::arrayValue);
      for (const DicomTag& tag : tags)
      {
        array.append(tag.Format());
      }
      NewField(target, field) = array;
    }

    void WriteMapOfStrings(Json::Value& target, const std::map<std::string, std::string>& values,
                           const std::string& field)
    {
      // An empty map is written as {} and not as null, so ReadMapOfStrings can read it back as an
      // empty map.
      Json::Value object(Json::objectValue);
      for (const auto& item : values)
      {
        object[item.first] = item.second;
      }
      NewField(target, field) = object;
    }

    void WriteMapOfTags(Json::Value& target, const std::map<DicomTag, std::string>& values,
                        const std::string& field)
    {
      Json::Value object(Json::objectValue);
      for (const auto& item : values)
      {
        // JSON names must be text, so the formatted tag serves as the key.
        object[item.first.Format()] = item.second;
      }
      NewField(target, field) = object;
    }
  }
}
