// The Root setting goes into route patterns, a redirect and a script: what IsValidRoot accepts
// must be plain, and its escaped form must match exactly that text and nothing longer.

#include "FuzzSupport.h"

#include "RootSetting.h"

#include <boost/regex.hpp>

using LumoraFuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  const std::string root(reinterpret_cast<const char*>(data), size);

  if (Lumora::IsValidRoot(root))
  {
    Require(root.front() == '/' && root.back() == '/', "a root without its slashes");
    Require(root.find("//") == std::string::npos, "an empty component");
    for (char c : root)
    {
      Require(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '.' ||
                c == '_' || c == '~',
              "a character outside the narrow set");
    }
  }

  // The escape is used on accepted roots only, but must be exact for any text.
  if (root.size() < 256 && root.find('\0') == std::string::npos)
  {
    const boost::regex pattern(Lumora::EscapeForRegularExpression(root));
    Require(boost::regex_match(root, pattern), "the escaped text does not match the text");
    Require(!boost::regex_match(root + "x", pattern), "the escaped text matches a longer text");
  }
  return 0;
}
