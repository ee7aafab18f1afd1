#pragma once

#include "Rest/RestRequest.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Decodes "%XX" once; a "%" not followed by two hexadecimal digits is kept as it is. With
    // plusAsSpace (query strings), "+" becomes a blank.
    std::string PercentDecode(const std::string& text, bool plusAsSpace);

    // Splits a request target ("/path?a=1&b") into the decoded path and the decoded query
    // arguments, in order. Throws MorvaneException(ErrorCode_BadUri) when the path does not
    // start with "/" or decodes to a text holding a NUL byte (extensions receive C strings).
    void ParseRequestTarget(std::string& path, RestPairs& arguments, const std::string& target);
  }
}
