// The host's configuration document, or one section of it, with strictly typed lookups.

#pragma once

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

namespace MorvanePlugins
{
  // An absent option is never an error: Lookup gives false and leaves its output untouched
  // (except LookupListOfStrings, which empties its list first), Get gives the default. An option
  // of the wrong JSON type is: the error line names the option's full dotted path, and
  // MorvaneException with ErrorCode_BadFileFormat is thrown, also by the Get forms (a default
  // replaces a missing option, never a malformed one).
  //
  // Built and read by one thread; once built, reading has no side effect and may be shared.
  class MorvaneConfiguration
  {
  private:
    Json::Value configuration_;  // an object once constructed successfully
    std::string path_;           // dotted path from the root of the document; empty for the root

    void TypeError(const char* prefix, const std::string& key, const char* ending) const;

  public:
    // load set: the whole document from the host (LoadConfiguration). Clear: an empty object,
    // nothing asked of the host (the form used as the target of GetSection).
    explicit MorvaneConfiguration(bool load = true);

    MorvaneConfiguration(const Json::Value& configuration, const std::string& path);

    // Host service 13. No context: ErrorCode_BadSequenceOfCalls. No text: "Cannot access the
    // Morvane configuration"; not an object: "Unable to read the Morvane configuration"; both
    // ErrorCode_InternalError. Invalid JSON: ErrorCode_BadFileFormat. Comments are accepted.
    void LoadConfiguration();

    const Json::Value& GetJson() const { return configuration_; }

    // The key alone at the root, otherwise path + "." + key.
    std::string GetPath(const std::string& key) const;

    bool IsSection(const std::string& key) const;

    // The target receives the path of the section and its content; a missing section reads as
    // an empty one. A member that is not an object is a type error (the target keeps its new
    // path and its previous content).
    void GetSection(MorvaneConfiguration& target, const std::string& key) const;

    bool LookupStringValue(std::string& target, const std::string& key) const;
    bool LookupIntegerValue(int32_t& target, const std::string& key) const;
    bool LookupUnsignedIntegerValue(uint32_t& target, const std::string& key) const;
    bool LookupBooleanValue(bool& target, const std::string& key) const;
    bool LookupFloatValue(float& target, const std::string& key) const;

    // An array of strings, or a single string when allowed. On an element that is not a
    // string, the elements before it stay in the list.
    bool LookupListOfStrings(std::list<std::string>& target, const std::string& key,
                             bool allowSingleString) const;

    // As LookupListOfStrings; the set is emptied and filled only when the key is found.
    bool LookupSetOfStrings(std::set<std::string>& target, const std::string& key,
                            bool allowSingleString) const;

    std::string GetStringValue(const std::string& key, const std::string& defaultValue) const;
    int32_t GetIntegerValue(const std::string& key, int32_t defaultValue) const;
    uint32_t GetUnsignedIntegerValue(const std::string& key, uint32_t defaultValue) const;
    bool GetBooleanValue(const std::string& key, bool defaultValue) const;
    float GetFloatValue(const std::string& key, float defaultValue) const;

    // An object whose members are all strings; an absent key gives an empty map.
    void GetDictionary(std::map<std::string, std::string>& target, const std::string& key) const;
  };
}
