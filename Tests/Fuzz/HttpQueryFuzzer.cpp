// Query strings from request addresses: every piece between two "&" is one pair, nothing is
// lost or decoded, and the list and the map agree on which duplicate each gives.

#include "FuzzSupport.h"

#include "HttpToolbox.h"
#include "MorvaneException.h"

#include <algorithm>

using LumoraFuzzing::Require;
using Morvane::HttpToolbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  std::vector<std::string> parts = LumoraFuzzing::SplitAtNul(data, size);
  const std::string& query = parts[0];

  HttpToolbox::GetArguments list;
  HttpToolbox::ParseGetArguments(list, query.c_str());
  const size_t ampersands = static_cast<size_t>(std::count(query.begin(), query.end(), '&'));
  Require(list.size() == ampersands + 1, "not one pair per piece");
  size_t characters = 0;
  for (const auto& pair : list)
  {
    Require(pair.first.find_first_of("&=") == std::string::npos, "a separator in a name");
    Require(pair.second.find('&') == std::string::npos, "an & in a value");
    characters += pair.first.size() + pair.second.size();
  }
  // Only the separators are dropped: the "&" between pieces and at most one "=" per piece.
  Require(characters + ampersands <= query.size() &&
            query.size() <= characters + ampersands + list.size(),
          "characters lost or added");

  HttpToolbox::Arguments map;
  HttpToolbox::CompileGetArguments(map, list);
  for (const auto& pair : list)
  {
    Require(map.count(pair.first) == 1, "a name missing from the map");
  }
  for (auto pair = list.rbegin(); pair != list.rend(); ++pair)
  {
    if (HttpToolbox::GetArgument(map, pair->first, "") != pair->second)
    {
      // Only the last duplicate decides the map's value.
      Require(std::find_if(list.rbegin(), pair,
                           [&](const auto& later) { return later.first == pair->first; }) != pair,
              "the map does not hold the last duplicate");
    }
  }

  if (parts.size() > 1)
  {
    HttpToolbox::UriComponents uri;
    HttpToolbox::GetArguments arguments = {{"held", ""}};
    try
    {
      HttpToolbox::ParseGetQuery(uri, arguments, parts[1].c_str());
      const bool hasQuery = parts[1].find('?') != std::string::npos;
      Require(hasQuery ? !arguments.empty() && arguments[0].first == "held" : arguments.empty(),
              "the arguments were not kept or emptied as the query says");
    }
    catch (const Morvane::MorvaneException& e)
    {
      Require(e.GetErrorCode() == Morvane::ErrorCode_BadUri, "ParseGetQuery threw another code");
    }
  }
  return 0;
}
