#include "Rest/RestRouter.h"

#include "MorvaneException.h"

#include <exception>
#include <utility>

namespace Morvane
{
  namespace DevHost
  {
    void RestRouter::Register(RestMethod method, const std::string& pathRegularExpression,
                              RestHandler handler)
    {
      Route route;
      route.method = method;
      route.source = pathRegularExpression;
      try
      {
        route.expression = boost::regex(pathRegularExpression);
      }
      catch (const boost::regex_error& e)
      {
        throw MorvaneException(
          ErrorCode_BadParameterType,
          "Invalid route expression \"" + pathRegularExpression + "\": " + e.what(), true);
      }
      route.handler = std::move(handler);
      routes_.push_back(route);
    }

    bool RestRouter::Matches(const std::string& path) const
    {
      for (const Route& route : routes_)
      {
        if (boost::regex_match(path, route.expression))
        {
          return true;
        }
      }
      return false;
    }

    bool RestRouter::Dispatch(RestAnswer& answer, RestRequest& request) const
    {
      std::string allowed;
      for (const Route& route : routes_)
      {
        boost::smatch what;
        if (!boost::regex_match(request.path, what, route.expression))
        {
          continue;
        }

        if (route.method != request.method)
        {
          const std::string name = EnumerationToString(route.method);
          if (("," + allowed + ",").find("," + name + ",") == std::string::npos)
          {
            allowed += (allowed.empty() ? "" : ",") + name;
          }
          continue;
        }

        request.groups.clear();
        for (size_t i = 1; i < what.size(); i++)
        {
          request.groups.push_back(what[static_cast<int>(i)].str());
        }

        try
        {
          route.handler(answer, request);
        }
        catch (const MorvaneException& e)
        {
          answer.SetError(e.GetErrorCode(), e.GetDetails(), RestAnswer::ErrorMessage_Reason);
        }
        catch (const std::exception& e)
        {
          answer.SetError(ErrorCode_InternalError, e.what(), RestAnswer::ErrorMessage_Reason);
        }
        return true;
      }

      if (allowed.empty())
      {
        return false;
      }
      answer.SetMethodNotAllowed(allowed);
      return true;
    }
  }
}
