// Request paths and administrator texts: URI splitting and ${NAME} substitution must answer or
// throw their documented error, and what they answer must fit their contract.

#include "FuzzSupport.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <map>

using LumoraFuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  std::vector<std::string> parts = LumoraFuzzing::SplitAtNul(data, size);
  const std::string& uri = parts[0];

  std::vector<std::string> components;
  try
  {
    Morvane::Toolbox::SplitUriComponents(components, uri);
    std::string joined;
    for (const std::string& component : components)
    {
      Require(!component.empty() && component.find('/') == std::string::npos, "a bad component");
      joined += "/" + component;
    }
    Require(joined == uri || joined + "/" == uri || (joined.empty() && uri == "/"),
            "the components do not make the URI again");
  }
  catch (const Morvane::MorvaneException& e)
  {
    Require(e.GetErrorCode() == Morvane::ErrorCode_BadUri, "SplitUriComponents threw another code");
  }

  // The other parts: the text to substitute, then names and values.
  if (parts.size() >= 2)
  {
    std::map<std::string, std::string> dictionary;
    for (size_t i = 2; i + 1 < parts.size(); i += 2)
    {
      dictionary[parts[i]] = parts[i + 1];
    }
    try
    {
      const std::string result = Morvane::Toolbox::SubstituteVariables(parts[1], dictionary);
      if (parts[1].find("${") == std::string::npos)
      {
        Require(result == parts[1], "a text without references changed");
      }
    }
    catch (const Morvane::MorvaneException& e)
    {
      Require(e.GetErrorCode() == Morvane::ErrorCode_InternalError,
              "SubstituteVariables threw another code");
    }
  }
  return 0;
}
