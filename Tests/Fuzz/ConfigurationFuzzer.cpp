// The administrator's section is merged over the compiled-in defaults and then read option by
// option: neither step may crash, the merge must let the section win, and a lookup may only
// answer or refuse a wrongly typed option.

#include "FuzzSupport.h"

#include "Configuration.h"
#include "JsonText.h"
#include "MorvaneConfiguration.h"
#include "MorvaneException.h"

using LumoraFuzzing::Require;

namespace
{
  // Runs one lookup and accepts either an answer or ErrorCode_BadFileFormat. An exception of
  // another type is not caught here, so it ends the run as a finding.
  template <typename Lookup>
  void Read(Lookup lookup)
  {
    try
    {
      lookup();
    }
    catch (const Morvane::MorvaneException& e)
    {
      Require(e.GetErrorCode() == Morvane::ErrorCode_BadFileFormat, "a lookup threw another code");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  // Defaults, the administrator's section, then option names.
  const std::vector<std::string> parts = LumoraFuzzing::SplitAtNul(data, size);
  if (parts.size() < 2)
  {
    return 0;
  }
  Json::Value defaults, section;
  if (!MorvanePlugins::ReadJson(defaults, parts[0]) || !MorvanePlugins::ReadJson(section, parts[1]))
  {
    return 0;
  }

  // Merges into a copy, because the defaults are needed afterwards for comparison.
  Json::Value merged = defaults;
  Lumora::MergeJson(merged, section);
  if (!merged.isObject() || !section.isObject())
  {
    Require(merged == defaults, "a merge with a non-object changed the target");
    return 0;
  }
  for (const std::string& name : section.getMemberNames())
  {
    // Two objects under one name are skipped, as their members may be mixed. With defaults {"A":
    // {"x": 1}, "B": 2} and section {"A": {"y": 3}, "B": 5}, only "B" is compared and must be 5.
    // Asking for a missing name adds a null member to defaults, which is no object, so the
    // section's value must stand there too.
    if (!section[name].isObject() || !defaults[name].isObject())
    {
      Require(merged[name] == section[name], "the section's value did not replace the default");
    }
  }

  const MorvanePlugins::MorvaneConfiguration configuration(merged, "");
  // Parts 0 and 1 were the two documents; the others are option names.
  for (size_t i = 2; i < parts.size(); i++)
  {
    const std::string& key = parts[i];
    std::string text;
    int32_t integer;
    uint32_t unsignedInteger;
    bool flag;
    float real;
    std::list<std::string> list;
    std::set<std::string> set;
    std::map<std::string, std::string> dictionary;
    // Each lookup has its own Read, so one refusal does not skip the lookups after it.
    Read([&] { configuration.LookupStringValue(text, key); });
    Read([&] { configuration.LookupIntegerValue(integer, key); });
    Read([&] { configuration.LookupUnsignedIntegerValue(unsignedInteger, key); });
    Read([&] { configuration.LookupBooleanValue(flag, key); });
    Read([&] { configuration.LookupFloatValue(real, key); });
    Read([&] { configuration.LookupListOfStrings(list, key, true); });
    Read([&] { configuration.LookupSetOfStrings(set, key, false); });
    Read([&] { configuration.GetDictionary(dictionary, key); });
    // GetSection runs outside Read: once IsSection has said yes, a throw from it counts as a
    // failure.
    if (configuration.IsSection(key))
    {
      MorvanePlugins::MorvaneConfiguration inner(false);
      configuration.GetSection(inner, key);
      // The name is tried again one level down, inside the section it selected.
      Read([&] { inner.GetStringValue(key, "default"); });
    }
  }
  return 0;
}
