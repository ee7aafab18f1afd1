#pragma once

#include <json/value.h>

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // How deep a request body may nest arrays and objects.
    const unsigned int kMaximumJsonDepth = 100;

    // Reads a request body as exactly one JSON value: no comments, no trailing text, no trailing
    // comma, no duplicate member, no single quotes or special floats, at most kMaximumJsonDepth
    // levels. Anything else throws MorvaneException(ErrorCode_BadRequest) whose details say
    // what is wrong (the answer's "Message"). An empty body is refused too.
    Json::Value ReadStrictJson(const std::string& text);
  }
}
