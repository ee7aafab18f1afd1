#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // When a token asked for with "ValidityDuration" (seconds; 0 or absent: no limit) and
    // "ExpirationDate" (ISO 8601: "2027-01-31T12:00:00Z", fractions and "+01:00" offsets
    // allowed, UTC without a zone) expires, in seconds since the epoch; the earlier of the two
    // when both are given, 0 for never. Throws MorvaneException(ErrorCode_BadRequest) for a
    // member of another form.
    int64_t ReadTokenExpiration(const Json::Value& body, int64_t now);

    // "2027-01-31T12:00:00Z".
    std::string FormatTokenExpiration(int64_t seconds);
  }
}
