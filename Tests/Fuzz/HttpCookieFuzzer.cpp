// Cookie headers come from any browser or script: every cookie read must be a stripped name and
// value taken from one ";"-separated piece.

#include "FuzzSupport.h"

#include "HttpToolbox.h"
#include "Toolbox.h"

#include <algorithm>

using LumoraFuzzing::Require;
using Morvane::HttpToolbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  const std::string header(reinterpret_cast<const char*>(data), size);

  // The map starts with a pair of its own, so a ParseCookies that kept old content would leave
  // "stale" behind, and the last check in the loop would fail unless the header happens to hold
  // those texts.
  HttpToolbox::Arguments cookies = {{"stale", "1"}};
  HttpToolbox::ParseCookies(cookies, {{"cookie", header}});
  // Two semicolons cut a header into three pieces, so three cookies at most. Fewer is fine: pieces
  // with the same name share one key.
  Require(cookies.size() <= static_cast<size_t>(std::count(header.begin(), header.end(), ';')) + 1,
          "more cookies than pieces");
  for (const auto& cookie : cookies)
  {
    Require(Morvane::Toolbox::StripSpaces(cookie.first) == cookie.first &&
              Morvane::Toolbox::StripSpaces(cookie.second) == cookie.second,
            "blanks left around a name or a value");
    Require(cookie.first.find_first_of(";=") == std::string::npos, "a separator in a name");
    Require(cookie.second.find(';') == std::string::npos, "a ; in a value");
    Require(header.find(cookie.first) != std::string::npos &&
              header.find(cookie.second) != std::string::npos,
            "a name or a value that is not in the header");
  }
  return 0;
}
