#pragma once

#include <json/value.h>

#include <list>
#include <set>
#include <string>
#include <vector>

// Readers of lists of strings out of JSON documents. Every failure throws
// ErrorCode_BadFileFormat with logged details; re-entrant, no state.
namespace Morvane
{
  namespace SerializationToolbox
  {
    // The value must be an array of strings, else "List of strings expected". On failure the
    // output has already been resized and partly overwritten: discard it.
    void ReadArrayOfStrings(std::vector<std::string>& target, const Json::Value& value);

    // The value must be an object whose field is an array of strings, else
    // "List of strings expected in field: " + field (a non-string element first logs the line of
    // the form above, then this one). On failure the output is partly overwritten.
    void ReadArrayOfStrings(std::vector<std::string>& target, const Json::Value& value,
                            const std::string& field);

    // As the field form of ReadArrayOfStrings; on failure the output is left unchanged.
    void ReadListOfStrings(std::list<std::string>& target, const Json::Value& value,
                           const std::string& field);

    // As ReadListOfStrings, into a set (duplicates collapse).
    void ReadSetOfStrings(std::set<std::string>& target, const Json::Value& value,
                          const std::string& field);

    // The value itself must be an array of strings, as the value form of ReadArrayOfStrings;
    // on failure the output is left unchanged.
    void ReadSetOfStrings(std::set<std::string>& target, const Json::Value& value);
  }
}
