#include "Extensions/ExtensionRoutes.h"

#include "Extensions/RestOutput.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <algorithm>
#include <mutex>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      int32_t ToPluginMethod(RestMethod method)
      {
        switch (method)
        {
          case RestMethod_Post:   return MorvanePluginHttpMethod_Post;
          case RestMethod_Put:    return MorvanePluginHttpMethod_Put;
          case RestMethod_Delete: return MorvanePluginHttpMethod_Delete;
          default:                return MorvanePluginHttpMethod_Get;
        }
      }

      // Parallel arrays of C strings over a request's own strings; valid while the request is.
      struct PairArrays
      {
        std::vector<const char*> keys;
        std::vector<const char*> values;

        explicit PairArrays(const RestPairs& pairs)
        {
          for (const auto& pair : pairs)
          {
            keys.push_back(pair.first.c_str());
            values.push_back(pair.second.c_str());
          }
        }
      };

      void CallRoute(RestAnswer& answer, const RestRequest& request, MorvanePluginRestCallback callback)
      {
        std::vector<const char*> groups;
        for (const std::string& group : request.groups)
        {
          groups.push_back(group.c_str());
        }
        PairArrays arguments(request.getArguments);
        PairArrays headers(request.headers);

        MorvanePluginHttpRequest record;
        record.method = ToPluginMethod(request.method);
        record.groupsCount = static_cast<uint32_t>(groups.size());
        record.groups = groups.empty() ? nullptr : groups.data();
        record.getCount = static_cast<uint32_t>(arguments.keys.size());
        record.getKeys = arguments.keys.empty() ? nullptr : arguments.keys.data();
        record.getValues = arguments.values.empty() ? nullptr : arguments.values.data();
        record.body = request.body.empty() ? nullptr : request.body.data();
        record.bodySize = static_cast<uint32_t>(request.body.size());
        record.headersCount = static_cast<uint32_t>(headers.keys.size());
        record.headersKeys = headers.keys.empty() ? nullptr : headers.keys.data();
        record.headersValues = headers.values.empty() ? nullptr : headers.values.data();

        MorvanePluginRestOutput output;
        output.answer = &answer;

        const MorvanePluginErrorCode code = callback(&output, request.path.c_str(), &record);
        if (code != 0)
        {
          answer.SetError(static_cast<ErrorCode>(code), output.errorDetails);
        }
        else if (answer.GetKind() == RestAnswer::Kind_Empty)
        {
          // A route that reports success must have answered; saying 200 here would hide the fault.
          answer.SetError(ErrorCode_InternalError, "The extension's route answered nothing for " + request.path);
        }
      }
    }

    void ExtensionRoutes::Register(const LoadedExtension& owner, const std::string& pathRegularExpression,
                                   MorvanePluginRestCallback callback)
    {
      Route route;
      route.owner = &owner;
      route.source = pathRegularExpression;
      route.callback = callback;
      try
      {
        route.expression = boost::regex(pathRegularExpression);
      }
      catch (const boost::regex_error& e)
      {
        throw MorvaneException(ErrorCode_BadParameterType, "Invalid route expression \"" +
                               pathRegularExpression + "\": " + e.what(), true);
      }

      std::unique_lock<std::shared_mutex> lock(mutex_);
      routes_.push_back(route);
    }

    void ExtensionRoutes::Unregister(const LoadedExtension& owner)
    {
      std::unique_lock<std::shared_mutex> lock(mutex_);
      routes_.erase(std::remove_if(routes_.begin(), routes_.end(),
                                   [&owner](const Route& route) { return route.owner == &owner; }),
                    routes_.end());
    }

    bool ExtensionRoutes::Dispatch(RestAnswer& answer, const RestRequest& request) const
    {
      MorvanePluginRestCallback callback = nullptr;
      RestRequest matched;

      {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        for (const Route& route : routes_)
        {
          boost::smatch what;
          if (boost::regex_match(request.path, what, route.expression))
          {
            callback = route.callback;
            matched = request;
            matched.groups.clear();
            for (size_t i = 1; i < what.size(); i++)
            {
              matched.groups.push_back(what[i].str());
            }
            break;
          }
        }
      }

      if (callback == nullptr)
      {
        return false;
      }
      CallRoute(answer, matched, callback);
      return true;
    }
  }
}
