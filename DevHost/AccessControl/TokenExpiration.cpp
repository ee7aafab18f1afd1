/*
 * Converts between the expiration a client asks for and seconds since the epoch, in UTC
 * throughout. A duration and a date are each turned into an absolute time and the earlier one
 * wins, with 0 kept apart as "never".
 */
#include "AccessControl/TokenExpiration.h"

#include "MorvaneException.h"

#include <boost/regex.hpp>

#include <ctime>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The regex checks only the form, and the ranges are checked after it. Groups 1 to 6 are the
      // date and time, 7 the whole zone, 8 its sign, 9 and 10 its hours and minutes. Fractions of
      // a second are matched but dropped.
      int64_t ParseIsoDate(const std::string& text)
      {
        static const boost::regex form(
          "([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})"
          "(?::([0-9]{2})(?:\\.[0-9]+)?)?)?(Z|([+-])([0-9]{2}):?([0-9]{2}))?");
        boost::smatch match;
        if (!boost::regex_match(text, match, form))
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"ExpirationDate\" must be an ISO 8601 date, such as "
                                 "2027-01-31T12:00:00Z",
                                 false);
        }
        // Parts left out count as 0, so a date alone means midnight.
        auto number = [&match](int group) {
          return match[group].matched ? std::stoi(match[group].str()) : 0;
        };
        std::tm time = {};
        time.tm_year = number(1) - 1900;
        time.tm_mon = number(2) - 1;
        time.tm_mday = number(3);
        time.tm_hour = number(4);
        time.tm_min = number(5);
        time.tm_sec = number(6);
        // Second 60 is let through for leap seconds; timegm carries it into the next minute.
        if (time.tm_mon < 0 || time.tm_mon > 11 || time.tm_mday < 1 || time.tm_mday > 31 ||
            time.tm_hour > 23 || time.tm_min > 59 || time.tm_sec > 60)
        {
          throw MorvaneException(ErrorCode_BadRequest, "\"ExpirationDate\" is not a date", false);
        }
        // timegm reads the fields as UTC, whereas mktime would apply the host's own time zone.
        int64_t seconds = timegm(&time);
        if (match[8].matched)
        {
          // A zone ahead of UTC is subtracted: 12:00:00+01:00 has an offset of 3600 and becomes
          // 11:00:00 UTC. With "Z" or no zone, group 8 is unmatched and nothing is shifted.
          const int64_t offset = number(9) * 3600 + number(10) * 60;
          seconds += (match[8] == "+") ? -offset : offset;
        }
        return seconds;
      }
    }

    int64_t ReadTokenExpiration(const Json::Value& body, int64_t now)
    {
      int64_t expiration = 0;
      // A member that is null counts as absent, here and for the date.
      if (body.isMember("ValidityDuration") && !body["ValidityDuration"].isNull())
      {
        const Json::Value& duration = body["ValidityDuration"];
        if (!duration.isIntegral() || duration.asInt64() < 0)
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"ValidityDuration\" must be a number of seconds", false);
        }
        if (duration.asInt64() > 0)
        {
          expiration = now + duration.asInt64();
        }
      }
      if (body.isMember("ExpirationDate") && !body["ExpirationDate"].isNull())
      {
        if (!body["ExpirationDate"].isString())
        {
          throw MorvaneException(ErrorCode_BadRequest, "\"ExpirationDate\" must be a text", false);
        }
        const int64_t date = ParseIsoDate(body["ExpirationDate"].asString());
        // Zero means that no duration limits the token, so it must not enter the minimum, where it
        // would win. With now at 1000, a duration of 60 gives 1060, and a date at 1030 then brings
        // it down to 1030.
        expiration = (expiration == 0) ? date : std::min(expiration, date);
        if (expiration == 0)
        {
          expiration = -1;  // the very epoch: long past, not "never"
        }
      }
      return expiration;
    }

    std::string FormatTokenExpiration(int64_t seconds)
    {
      const std::time_t time = static_cast<std::time_t>(seconds);
      std::tm parts = {};
      // gmtime_r fills the local structure, where gmtime would share a static one between threads.
      gmtime_r(&time, &parts);
      char text[32];
      std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
      return text;
    }
  }
}
