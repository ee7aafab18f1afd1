/*
 * Reads options from a JSON object, either the host's whole configuration or a section copied out
 * of it. The Lookup methods test that the key exists, then its JSON type, and convert last; the
 * Get methods for single values wrap them and supply a default. GetSection copies a member
 * together with its dotted path, so an error found deep in the document is still reported with the
 * full name. Wrong types end in TypeError, which logs and throws.
 */
#include "MorvaneConfiguration.h"

#include "MorvaneString.h"
#include "PluginContext.h"

#include <MorvaneException.h>


namespace MorvanePlugins
{
  namespace
  {
    const char* const kOption = "The configuration option ";
    const char* const kSection = "The configuration section ";
  }


  // The value starts as an empty object, so without loading the key tests find nothing and the
  // lookups report an absent option.
  MorvaneConfiguration::MorvaneConfiguration(bool load) : configuration_(Json::objectValue)
  {
    if (load)
    {
      LoadConfiguration();
    }
  }


  MorvaneConfiguration::MorvaneConfiguration(const Json::Value& configuration,
                                             const std::string& path) :
    configuration_(configuration),
    path_(path)
  {
  }


  void MorvaneConfiguration::LoadConfiguration()
  {
    MorvanePluginContext* context = GetGlobalContext();

    char* text = nullptr;
    MorvanePluginRetrieveDynamicString record{&text, nullptr};
    if (context->InvokeService(context, MorvanePluginService_GetConfiguration, &record) != 0 ||
        text == nullptr)
    {
      LogError("Cannot access the Morvane configuration");
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }

    MorvaneString owned;  // released on every path out of here
    owned.Assign(text);
    owned.ToJsonWithoutComments(configuration_);

    // Valid JSON can have an array or a number at its root; such a document has no keys to look
    // up, so it is refused here.
    if (configuration_.type() != Json::objectValue)
    {
      LogError("Unable to read the Morvane configuration");
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }
  }


  std::string MorvaneConfiguration::GetPath(const std::string& key) const
  {
    // At the root "Port" stays "Port"; in the section "Web" it becomes "Web.Port", and a section
    // "Tls" inside that one gets the path "Web.Tls".
    return path_.empty() ? key : path_ + "." + key;
  }


  // Does not return. For the key "Port" in the section "Web", with kOption and the ending used for
  // strings, the logged line is: The configuration option "Web.Port" is not a string as expected.
  void MorvaneConfiguration::TypeError(const char* prefix, const std::string& key,
                                       const char* ending) const
  {
    LogError(std::string(prefix) + "\"" + GetPath(key) + "\"" + ending);
    throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat);
  }


  bool MorvaneConfiguration::IsSection(const std::string& key) const
  {
    // Gives false for a member of another type, where GetSection would log and throw, so it can
    // probe a key first.
    return configuration_.isMember(key) && configuration_[key].type() == Json::objectValue;
  }


  void MorvaneConfiguration::GetSection(MorvaneConfiguration& target, const std::string& key) const
  {
    target.path_ = GetPath(key);

    if (!configuration_.isMember(key))
    {
      target.configuration_ = Json::objectValue;
    }
    else if (configuration_[key].type() != Json::objectValue)
    {
      TypeError(kSection, key, " is not an associative array as expected");
    }
    else
    {
      target.configuration_ = configuration_[key];
    }
  }


  bool MorvaneConfiguration::LookupStringValue(std::string& target, const std::string& key) const
  {
    // A key present with the value null counts as a member, so it goes on to the type test and is
    // an error, not an absent option. The other lookups treat null the same way.
    if (!configuration_.isMember(key))
    {
      return false;
    }
    const Json::Value& value = configuration_[key];
    // asString would also turn a number into text, so the type is tested first to keep 80 and "80"
    // apart.
    if (value.type() != Json::stringValue)
    {
      TypeError(kOption, key, " is not a string as expected");
    }
    target = value.asString();
    return true;
  }


  bool MorvaneConfiguration::LookupIntegerValue(int32_t& target, const std::string& key) const
  {
    if (!configuration_.isMember(key))
    {
      return false;
    }
    const Json::Value& value = configuration_[key];
    // JsonCpp keeps signed and unsigned integers as separate types, so both are accepted here; a
    // real such as 5.0 is refused.
    switch (value.type())
    {
      case Json::intValue:
        target = value.asInt();
        return true;
      case Json::uintValue:
        target = static_cast<int32_t>(value.asUInt());
        return true;
      default:
        TypeError(kOption, key, " is not an integer as expected");
        // Not reached, because TypeError throws, but its declaration does not tell the compiler
        // so.
        return false;
    }
  }


  bool MorvaneConfiguration::LookupUnsignedIntegerValue(uint32_t& target,
                                                        const std::string& key) const
  {
    int32_t value;
    if (!LookupIntegerValue(value, key))
    {
      return false;
    }
    // Zero passes; -1 is refused instead of becoming 4294967295 in the cast below.
    if (value < 0)
    {
      TypeError(kOption, key, " is not a positive integer as expected");
    }
    target = static_cast<uint32_t>(value);
    return true;
  }


  bool MorvaneConfiguration::LookupBooleanValue(bool& target, const std::string& key) const
  {
    if (!configuration_.isMember(key))
    {
      return false;
    }
    const Json::Value& value = configuration_[key];
    if (value.type() != Json::booleanValue)
    {
      TypeError(kOption, key, " is not a Boolean as expected");
    }
    target = value.asBool();
    return true;
  }


  bool MorvaneConfiguration::LookupFloatValue(float& target, const std::string& key) const
  {
    if (!configuration_.isMember(key))
    {
      return false;
    }
    const Json::Value& value = configuration_[key];
    switch (value.type())
    {
      case Json::intValue:
      case Json::uintValue:
      case Json::realValue:
        target = value.asFloat();
        return true;
      default:
        TypeError(kOption, key, " is not an integer as expected");
        return false;
    }
  }


  bool MorvaneConfiguration::LookupListOfStrings(std::list<std::string>& target,
                                                 const std::string& key,
                                                 bool allowSingleString) const
  {
    target.clear();

    if (!configuration_.isMember(key))
    {
      return false;
    }

    const Json::Value& value = configuration_[key];
    // With the flag set, "a" gives a list of that one string; with the flag clear, the same value
    // falls through to the type error at the end.
    if (value.type() == Json::stringValue && allowSingleString)
    {
      target.push_back(value.asString());
      return true;
    }

    if (value.type() == Json::arrayValue)
    {
      for (Json::ArrayIndex i = 0; i < value.size(); i++)
      {
        if (value[i].type() != Json::stringValue)
        {
          TypeError(kOption, key, " is not a list of strings as expected");
        }
        target.push_back(value[i].asString());
      }
      // An empty array also ends here, with true and an empty list, while a missing key gives
      // false.
      return true;
    }

    TypeError(kOption, key, " is not a list of strings as expected");
    return false;
  }


  bool MorvaneConfiguration::LookupSetOfStrings(std::set<std::string>& target,
                                                const std::string& key,
                                                bool allowSingleString) const
  {
    // Collected in a local list first, so a malformed option throws before target is touched. The
    // set then drops duplicates: "a", "b", "a" gives two entries.
    std::list<std::string> values;
    if (!LookupListOfStrings(values, key, allowSingleString))
    {
      return false;
    }
    target.clear();
    target.insert(values.begin(), values.end());
    return true;
  }


  std::string MorvaneConfiguration::GetStringValue(const std::string& key,
                                                   const std::string& defaultValue) const
  {
    std::string value;
    return LookupStringValue(value, key) ? value : defaultValue;
  }


  int32_t MorvaneConfiguration::GetIntegerValue(const std::string& key, int32_t defaultValue) const
  {
    // Has no initial content and is read just when the lookup returned true, which means it was
    // written. A missing key picks the default; a type error passes through as an exception.
    int32_t value;
    return LookupIntegerValue(value, key) ? value : defaultValue;
  }


  uint32_t MorvaneConfiguration::GetUnsignedIntegerValue(const std::string& key,
                                                         uint32_t defaultValue) const
  {
    uint32_t value;
    return LookupUnsignedIntegerValue(value, key) ? value : defaultValue;
  }


  bool MorvaneConfiguration::GetBooleanValue(const std::string& key, bool defaultValue) const
  {
    bool value;
    return LookupBooleanValue(value, key) ? value : defaultValue;
  }


  float MorvaneConfiguration::GetFloatValue(const std::string& key, float defaultValue) const
  {
    float value;
    return LookupFloatValue(value, key) ? value : defaultValue;
  }


  void MorvaneConfiguration::GetDictionary(std::map<std::string, std::string>& target,
                                           const std::string& key) const
  {
    target.clear();

    if (!configuration_.isMember(key))
    {
      return;
    }

    const Json::Value& value = configuration_[key];
    if (value.type() != Json::objectValue)
    {
      TypeError(kOption, key, " is not an object as expected");
    }

    for (const std::string& member : value.getMemberNames())
    {
      if (value[member].type() != Json::stringValue)
      {
        TypeError(kOption, key, " is not a dictionary mapping strings to strings");
      }
      // Members are stored as they pass the test, so a wrong one throws with the earlier ones
      // already in target.
      target[member] = value[member].asString();
    }
  }
}
