/*
 * Copies arrays of strings out of parsed JSON into vectors, lists and sets, and throws
 * ErrorCode_BadFileFormat when the shape is wrong. The value form of ReadArrayOfStrings checks and
 * copies the elements; the field form locates the array and delegates to it. The list and set
 * readers go through one of these two with a local vector, then refill their target.
 */
#include "SerializationToolbox.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace SerializationToolbox
  {
    namespace
    {
      MorvaneException FieldError(const std::string& field)
      {
        return MorvaneException(ErrorCode_BadFileFormat,
                                "List of strings expected in field: " + field, true);
      }
    }

    void ReadArrayOfStrings(std::vector<std::string>& target, const Json::Value& value)
    {
      if (value.type() != Json::arrayValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "List of strings expected", true);
      }

      // Sizing comes before the element checks: for ["a", 5] the vector already has two items, the
      // first set to "a", when index 1 throws.
      target.resize(value.size());

      for (Json::Value::ArrayIndex i = 0; i < value.size(); i++)
      {
        if (value[i].type() != Json::stringValue)
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "List of strings expected", true);
        }

        target[i] = value[i].asString();
      }
    }

    void ReadArrayOfStrings(std::vector<std::string>& target, const Json::Value& value,
                            const std::string& field)
    {
      // isMember() is only allowed on objects and null: test the type first.
      if (value.type() != Json::objectValue || !value.isMember(field) ||
          value[field].type() != Json::arrayValue)
      {
        throw FieldError(field);
      }

      try
      {
        ReadArrayOfStrings(target, value[field]);
      }
      catch (MorvaneException&)
      {
        // The inner error cannot name the field, so it is replaced by one that does. Other
        // exception types pass through.
        throw FieldError(field);
      }
    }

    void ReadListOfStrings(std::list<std::string>& target, const Json::Value& value,
                           const std::string& field)
    {
      // A failed read spoils this local vector instead of the target, which is cleared further
      // down once the whole array has been accepted.
      std::vector<std::string> strings;
      ReadArrayOfStrings(strings, value, field);

      target.clear();
      target.insert(target.end(), strings.begin(), strings.end());
    }

    void ReadSetOfStrings(std::set<std::string>& target, const Json::Value& value,
                          const std::string& field)
    {
      std::vector<std::string> strings;
      ReadArrayOfStrings(strings, value, field);

      target.clear();
      target.insert(strings.begin(), strings.end());
    }

    void ReadSetOfStrings(std::set<std::string>& target, const Json::Value& value)
    {
      std::vector<std::string> strings;
      ReadArrayOfStrings(strings, value);

      target.clear();
      target.insert(strings.begin(), strings.end());
    }
  }
}
