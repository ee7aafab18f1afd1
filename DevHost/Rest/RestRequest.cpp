/*
 * Translates method names and looks up arguments and headers by scanning their pairs in order. A
 * lookup that fails returns false and leaves the output argument untouched, so a caller's default
 * survives.
 */
#include "Rest/RestRequest.h"

#include <strings.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      struct MethodName
      {
        RestMethod method;
        const char* name;
      };

      // Serves both directions of the translation, so a new method needs a row here.
      const MethodName kMethodNames[] = {{RestMethod_Get, "GET"},
                                         {RestMethod_Post, "POST"},
                                         {RestMethod_Put, "PUT"},
                                         {RestMethod_Delete, "DELETE"}};
    }

    const char* EnumerationToString(RestMethod method)
    {
      for (const MethodName& entry : kMethodNames)
      {
        if (entry.method == method)
        {
          return entry.name;
        }
      }
      return "GET";  // unreachable for values of the enumeration
    }

    bool LookupRestMethod(RestMethod& target, const std::string& name)
    {
      for (const MethodName& entry : kMethodNames)
      {
        if (name == entry.name)
        {
          target = entry.method;
          return true;
        }
      }
      return false;
    }

    bool RestRequest::LookupGetArgument(std::string& value, const std::string& key) const
    {
      for (const auto& argument : getArguments)
      {
        // Stops at the first match: "a=1&a=2" gives "1" for "a".
        if (argument.first == key)
        {
          value = argument.second;
          return true;
        }
      }
      return false;
    }

    bool RestRequest::LookupHeader(std::string& value, const std::string& name) const
    {
      bool found = false;
      for (const auto& header : headers)
      {
        // No early return, so a later header overwrites an earlier one: "X: 1" then "x: 2" gives
        // "2".
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
        {
          value = header.second;
          found = true;
        }
      }
      return found;
    }
  }
}
