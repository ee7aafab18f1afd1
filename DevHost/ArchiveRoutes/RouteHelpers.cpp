/*
 * Turns the raw pieces of a request (body, query arguments, path segments) into typed values for
 * the route handlers. Input that fails a check ends in a MorvaneException, so a handler that gets
 * a value back need not check its type again. Nothing is kept between calls except the random
 * generator behind the temporary names.
 */
#include "ArchiveRoutes/RouteHelpers.h"

#include "MorvaneException.h"
#include "Rest/StrictJson.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>

namespace Morvane
{
  namespace DevHost
  {
    Json::Value ParseJsonBody(const RestRequest& request)
    {
      return ReadStrictJson(request.body);
    }

    std::vector<std::string> SplitNonEmpty(const std::string& text, char separator)
    {
      // With ';' as separator, "a;;b" gives "a" and "b", and an empty text gives an empty list.
      std::vector<std::string> parts;
      size_t start = 0;
      while (start <= text.size())
      {
        const size_t end = text.find(separator, start);
        const std::string part =
          text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
        {
          parts.push_back(part);
        }
        if (end == std::string::npos)
        {
          break;
        }
        // After a trailing separator start equals text.size(), which find and substr still accept;
        // the last part is then empty and dropped.
        start = end + 1;
      }
      return parts;
    }

    std::vector<std::string> GetRequestedTags(const RestRequest& request)
    {
      std::string value;
      return request.LookupGetArgument(value, "requestedTags") ? SplitNonEmpty(value, ';')
                                                               : std::vector<std::string>();
    }

    bool HasGetArgument(const RestRequest& request, const std::string& key)
    {
      std::string ignored;
      return request.LookupGetArgument(ignored, key);
    }

    ResourceLevel LevelOfSegment(const std::string& segment)
    {
      // Left unset here, as it is returned only after LookupLevel has succeeded.
      ResourceLevel level;
      if (!LookupLevel(level, segment))
      {
        throw MorvaneException(ErrorCode_UnknownResource, "Unknown level \"" + segment + "\"",
                               false);
      }
      return level;
    }

    bool GetBoolMember(const Json::Value& body, const char* member, bool defaultValue)
    {
      // Only an absent member takes the default; an explicit null is refused like other values
      // that are not booleans.
      if (!body.isMember(member))
      {
        return defaultValue;
      }
      if (!body[member].isBool())
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               std::string("\"") + member + "\" must be true or false", false);
      }
      return body[member].asBool();
    }

    std::vector<std::string> GetIdentifierList(const Json::Value& body, const char* member)
    {
      // isObject is tested first because jsoncpp's isMember fails on an array or a text.
      if (!body.isObject() || !body.isMember(member) || !body[member].isArray())
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               std::string("\"") + member + "\" must be a list of identifiers",
                               false);
      }
      std::vector<std::string> result;
      for (const Json::Value& item : body[member])
      {
        if (!item.isString())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 std::string("\"") + member + "\" must be a list of identifiers",
                                 false);
        }
        result.push_back(item.asString());
      }
      return result;
    }

    std::string MakeTemporaryPath(const std::string& extension)
    {
      static std::mutex mutex;
      // Seeded once per process. Drawing a number changes the generator's state, so callers take
      // turns on the mutex.
      static std::mt19937_64 generator(std::random_device{}());
      std::lock_guard<std::mutex> lock(mutex);
      return (std::filesystem::temp_directory_path() /
              ("lumora-" + std::to_string(generator()) + extension))
        .string();
    }
  }
}
