#pragma once

#include "Rest/RestAnswer.h"
#include "Rest/RestRequest.h"

#include "RestApiHierarchy.h"

#include <boost/regex.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // A route handler fills the answer from the request. It may run on several HTTP threads at
    // once and must guard any state it shares. It reports failure by throwing MorvaneException
    // (the router turns it into RestAnswer::SetError with the exception's code and details);
    // any other exception becomes ErrorCode_InternalError with its what() text as details.
    typedef std::function<void(RestAnswer& answer, const RestRequest& request)> RestHandler;

    // The host's own REST API: method plus a regular expression matched against the whole
    // path (boost::regex_match, ECMAScript syntax). Routes are tried in registration order and
    // the first whose expression matches wins, so register specific routes before general ones;
    // a later route of the same method and expression is never reached.
    //
    // The routes are filed in the framework's routing tree (RestApiHierarchy) by the levels of
    // their expressions (Rest/RoutePatterns.h), so that a request tries only the routes whose
    // fixed levels it has; the expression of each of those still decides, with its groups.
    //
    // Registration happens at start-up, before the first Dispatch; Dispatch is then safe to
    // call from any number of threads. Not copyable.
    class RestRouter
    {
    public:
      RestRouter() = default;

      RestRouter(const RestRouter&) = delete;
      RestRouter& operator=(const RestRouter&) = delete;

      // Throws MorvaneException(ErrorCode_BadParameterType) when the expression does not compile.
      void Register(RestMethod method, const std::string& pathRegularExpression,
                    RestHandler handler);

      void RegisterGet(const std::string& pathRegularExpression, RestHandler handler)
      {
        Register(RestMethod_Get, pathRegularExpression, std::move(handler));
      }

      void RegisterPost(const std::string& pathRegularExpression, RestHandler handler)
      {
        Register(RestMethod_Post, pathRegularExpression, std::move(handler));
      }

      void RegisterPut(const std::string& pathRegularExpression, RestHandler handler)
      {
        Register(RestMethod_Put, pathRegularExpression, std::move(handler));
      }

      void RegisterDelete(const std::string& pathRegularExpression, RestHandler handler)
      {
        Register(RestMethod_Delete, pathRegularExpression, std::move(handler));
      }

      // Finds the route for request.method and request.path, copies its capture groups into the
      // request and runs the handler. When the path matches routes of other methods only, the
      // answer is 405 with those methods in Allow. Returns false, leaving the answer untouched,
      // when no route of any method matches the path (the caller answers 404).
      bool Dispatch(RestAnswer& answer, RestRequest& request) const;

      // True when some route of any method matches the path.
      bool Matches(const std::string& path) const;

    private:
      struct Route
      {
        RestMethod method;
        std::string source;
        boost::regex expression;
        RestHandler handler;
      };

      // Indexes into routes_ of the routes filed under one pattern of the tree, for one method.
      typedef std::vector<size_t> Bucket;

      std::vector<Route> routes_;
      RestApiHierarchy tree_;
      std::map<std::pair<std::string, RestMethod>, std::shared_ptr<Bucket>> buckets_;

      void File(const std::string& pattern, RestMethod method, size_t index);

      // The routes of every method that the tree reaches for the path, in registration order.
      void CollectCandidates(std::set<size_t>& candidates, const std::string& path) const;
    };
  }
}
