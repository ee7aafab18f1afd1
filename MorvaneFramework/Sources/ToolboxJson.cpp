/*
 * Wraps jsoncpp for parsing, writing, comment-free copying and typed field access. The public
 * readers and writers differ just in the arguments they hand to one shared parser and one shared
 * writer. A parse failure is logged and reported as false, whereas the field getters throw: a
 * missing field gives the caller's default, but a field of the wrong type is an error. The
 * unsigned getter builds on the signed one and inherits its range.
 */
#include "Toolbox.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <json/reader.h>
#include <json/writer.h>

#include <limits>
#include <memory>

namespace Morvane
{
  namespace
  {
    bool ParseJson(Json::Value& target, const void* data, size_t size, bool collectComments)
    {
      Json::CharReaderBuilder builder;
      builder.settings_["collectComments"] = collectComments;

      const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      // A null buffer is acceptable when size is zero, because a valid empty range takes its
      // place.
      const char* begin = (size == 0 ? "" : static_cast<const char*>(data));
      std::string errors;

      if (reader->parse(begin, begin + size, &target, &errors))
      {
        return true;
      }

      LOG(ERROR) << "Cannot parse JSON: " << errors;
      return false;
    }

    void WriteJson(std::string& target, const Json::Value& source, const char* indentation)
    {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = indentation;
      target = Json::writeString(builder, source);
    }

    // The member when `json` is an object that has it and the member is of `type`; null when
    // the default applies. Another type throws ErrorCode_BadParameterType.
    const Json::Value* LookupField(const Json::Value& json, const std::string& key,
                                   Json::ValueType type)
    {
      // An array, a string or a null value counts as having no such field, not as an error. The
      // type test comes first because jsoncpp does not allow isMember on arrays or scalars.
      if (json.type() != Json::objectValue || !json.isMember(key))
      {
        return nullptr;
      }

      const Json::Value& member = json[key];
      // The match is exact: the integer 1 does not pass for a boolean, and a member that is
      // present but null is refused instead of giving the default.
      if (member.type() != type)
      {
        throw MorvaneException(ErrorCode_BadParameterType);
      }
      // Points into json, so it must be used before json is changed or destroyed.
      return &member;
    }
  }

  namespace Toolbox
  {
    bool ReadJson(Json::Value& target, const std::string& source)
    {
      return ParseJson(target, source.data(), source.size(), true);
    }

    bool ReadJson(Json::Value& target, const void* buffer, size_t size)
    {
      return ParseJson(target, buffer, size, true);
    }

    bool ReadJsonWithoutComments(Json::Value& target, const std::string& source)
    {
      return ParseJson(target, source.data(), source.size(), false);
    }

    bool ReadJsonWithoutComments(Json::Value& target, const void* buffer, size_t size)
    {
      return ParseJson(target, buffer, size, false);
    }

    // The empty indentation also drops the line breaks between members, which gives the compact
    // form.
    void WriteFastJson(std::string& target, const Json::Value& source)
    {
      WriteJson(target, source, "");
    }

    void WriteStyledJson(std::string& target, const Json::Value& source)
    {
      WriteJson(target, source, "   ");
    }

    // Rebuilds the tree recursively from bare values, since a plain copy of a Json::Value would
    // carry its comments along. Containers are filled in a local and swapped in at the end, so
    // target and source may be the same object.
    void CopyJsonWithoutComments(Json::Value& target, const Json::Value& source)
    {
      switch (source.type())
      {
        case Json::arrayValue:
        {
          Json::Value copy(Json::arrayValue);
          for (Json::Value::ArrayIndex i = 0; i < source.size(); i++)
          {
            Json::Value item;
            CopyJsonWithoutComments(item, source[i]);
            copy.append(item);
          }
          target.swap(copy);
          break;
        }

        case Json::objectValue:
        {
          Json::Value copy(Json::objectValue);
          for (const std::string& name : source.getMemberNames())
          {
            // Indexing the copy by a new name inserts a null member, and the recursive call then
            // fills it in place.
            CopyJsonWithoutComments(copy[name], source[name]);
          }
          target.swap(copy);
          break;
        }

        case Json::nullValue:
          target = Json::nullValue;
          break;

        // Signed and unsigned integers are copied separately through the widest types, so 64-bit
        // numbers keep both their value and their JSON type.
        case Json::intValue:
          target = source.asLargestInt();
          break;

        case Json::uintValue:
          target = source.asLargestUInt();
          break;

        case Json::realValue:
          target = source.asDouble();
          break;

        case Json::stringValue:
          target = source.asString();
          break;

        case Json::booleanValue:
          target = source.asBool();
          break;

        default:
          throw MorvaneException(ErrorCode_InternalError);
      }
    }

    std::string GetJsonStringField(const Json::Value& json, const std::string& key,
                                   const std::string& defaultValue)
    {
      const Json::Value* member = LookupField(json, key, Json::stringValue);
      return member == nullptr ? defaultValue : member->asString();
    }

    bool GetJsonBooleanField(const Json::Value& json, const std::string& key, bool defaultValue)
    {
      const Json::Value* member = LookupField(json, key, Json::booleanValue);
      return member == nullptr ? defaultValue : member->asBool();
    }

    int GetJsonIntegerField(const Json::Value& json, const std::string& key, int defaultValue)
    {
      const Json::Value* member = LookupField(json, key, Json::intValue);
      if (member == nullptr)
      {
        return defaultValue;
      }
      else if (!member->isInt())
      {
        // An intValue can hold 64 bits, so the type match alone does not prove that the number
        // fits an int: 3000000000 ends here.
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
      else
      {
        return member->asInt();
      }
    }

    // Reading through the signed getter limits the result to the positive half of int. The sign
    // test also covers the default, so a negative defaultValue throws when the field is missing.
    unsigned int GetJsonUnsignedIntegerField(const Json::Value& json, const std::string& key,
                                             int defaultValue)
    {
      const int value = GetJsonIntegerField(json, key, defaultValue);
      if (value < 0)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
      return static_cast<unsigned int>(value);
    }
  }
}
