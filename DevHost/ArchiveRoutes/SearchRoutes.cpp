/*
 * Registers the routes that query the archive. Each handler turns its request into plain
 * arguments, lets the archive fill a JSON value and answers with that value; a body or count that
 * is refused throws before the archive is asked. The handlers hold the archive by reference, so it
 * must outlive the router's use of them.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "ArchiveRoutes/RouteHelpers.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // An argument that is present but empty is an error, not the default, as std::stoll throws
      // on it.
      int64_t GetCountArgument(const RestRequest& request, const char* key, int64_t defaultValue)
      {
        std::string text;
        if (!request.LookupGetArgument(text, key))
        {
          return defaultValue;
        }
        try
        {
          size_t used = 0;
          const long long value = std::stoll(text, &used);
          // stoll stops at the first character it cannot use: "12abc" gives 12 with used at 2 of
          // 5, and is refused.
          if (used == text.size() && value >= 0)
          {
            return value;
          }
        }
        catch (std::exception&)
        {
        }
        // Reached by negative or partly read numbers, and after stoll threw on a text without
        // digits or out of range.
        throw MorvaneException(ErrorCode_BadRequest,
                               std::string("\"") + key + "\" must be a non-negative integer",
                               false);
      }

      std::string Trim(const std::string& text)
      {
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
        {
          return "";
        }
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
      }
    }

    void RegisterSearchRoutes(RestRouter& router, Archive& archive)
    {
      router.RegisterPost("/tools/find",
                          [&archive](RestAnswer& answer, const RestRequest& request) {
                            FindRequest find;
                            ParseFindRequest(find, ParseJsonBody(request));
                            Json::Value result;
                            archive.Find(result, find);
                            answer.SetJson(result);
                          });

      router.RegisterPost(
        "/tools/lookup", [&archive](RestAnswer& answer, const RestRequest& request) {
          // The body is plain text here, not JSON; trimming allows for a final line break.
          const std::string value = Trim(request.body);
          if (value.empty())
          {
            throw MorvaneException(ErrorCode_BadRequest,
                                   "The body must hold the identifier to look up", false);
          }
          Json::Value result;
          archive.Lookup(result, value);
          answer.SetJson(result);
        });

      router.RegisterGet("/changes", [&archive](RestAnswer& answer, const RestRequest& request) {
        Json::Value result;
        // The argument's presence counts, whatever its value; "since" and "limit" are then not
        // even parsed.
        if (HasGetArgument(request, "last"))
        {
          archive.GetLastChange(result);
        }
        else
        {
          const int64_t limit = GetCountArgument(request, "limit", 100);
          // A larger limit is cut, not refused: 25000 becomes 10000.
          archive.GetChanges(result, GetCountArgument(request, "since", 0),
                             limit > 10000 ? 10000 : limit);
        }
        answer.SetJson(result);
      });

      router.RegisterGet("/statistics", [&archive](RestAnswer& answer, const RestRequest&) {
        Json::Value result;
        archive.GetStatistics(result);
        answer.SetJson(result);
      });
    }
  }
}
