/*
 * Finds the handler for a request in two steps: a tree of URI patterns narrows the routes to
 * candidates, then their regular expressions decide. Registration translates an expression into
 * patterns and files the route's index under them in buckets; a lookup collects the indexes from
 * the buckets of the resources the path reaches. Dispatch() runs the first match of the right
 * method, turns its exceptions into error answers, and answers 405 when just the method is wrong.
 */
#include "Rest/RestRouter.h"

#include "Rest/RoutePatterns.h"

#include "MorvaneException.h"

#include <exception>
#include <utility>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // What the tree hands the handler of a resource: the handler answers with its bucket.
      // Only this file calls the tree's handlers, always with a probe, so that the handler may
      // take its call record for one.
      template <typename Call>
      struct Probe : Call
      {
        const std::vector<size_t>* routes = nullptr;
      };

      template <typename Call>
      std::function<void(Call&)> AnswerWith(const std::shared_ptr<std::vector<size_t>>& bucket)
      {
        // The cast holds because the call is the base of a Probe. The captured pointer keeps the
        // bucket alive, and indexes added to it later are seen without registering again.
        return [bucket](Call& call) { static_cast<Probe<Call>&>(call).routes = bucket.get(); };
      }

      template <typename Call>
      void AddRoutes(std::set<size_t>& candidates, const RestApiHierarchy::Resource& resource)
      {
        Probe<Call> probe;
        if (resource.Handle(probe) && probe.routes != nullptr)
        {
          // A set, so a route reached through several patterns is tried once, in order of
          // registration.
          candidates.insert(probe.routes->begin(), probe.routes->end());
        }
      }

      class CandidateCollector : public RestApiHierarchy::IVisitor
      {
      private:
        std::set<size_t>& candidates_;

      public:
        explicit CandidateCollector(std::set<size_t>& candidates) : candidates_(candidates) {}

        bool Visit(const RestApiHierarchy::Resource& resource, const std::vector<std::string>&,
                   bool, const std::map<std::string, std::string>&,
                   const std::vector<std::string>&) override
        {
          // The four methods are probed whatever the request's own, since Dispatch() needs the
          // others for its 405 answer.
          AddRoutes<RestApiGetCall>(candidates_, resource);
          AddRoutes<RestApiPostCall>(candidates_, resource);
          AddRoutes<RestApiPutCall>(candidates_, resource);
          AddRoutes<RestApiDeleteCall>(candidates_, resource);
          return false;  // every way the path is reached counts
        }
      };

      // The framework splits URIs strictly (an empty level is an error); here an empty level is
      // kept, since an expression such as "/(.*)" matches "/a//b" too. "/" has no level.
      std::vector<std::string> SplitLevels(const std::string& path)
      {
        // "/a//b" gives "a", "", "b"; "/a/" gives "a" and an empty last level.
        std::vector<std::string> levels;
        const size_t start = (!path.empty() && path[0] == '/') ? 1 : 0;
        if (start == path.size())
        {
          return levels;
        }

        size_t from = start;
        for (;;)
        {
          const size_t slash = path.find('/', from);
          levels.push_back(path.substr(from, slash == std::string::npos ? slash : slash - from));
          if (slash == std::string::npos)
          {
            return levels;
          }
          from = slash + 1;
        }
      }
    }

    void RestRouter::File(const std::string& pattern, RestMethod method, size_t index)
    {
      // A new pair gets a null bucket here. The tree is told of a pattern and method once; later
      // routes of the same pair just join the bucket.
      std::shared_ptr<Bucket>& bucket = buckets_[std::make_pair(pattern, method)];
      if (bucket == nullptr)
      {
        bucket = std::make_shared<Bucket>();
        switch (method)
        {
          case RestMethod_Get:
            tree_.Register(pattern, AnswerWith<RestApiGetCall>(bucket));
            break;
          case RestMethod_Post:
            tree_.Register(pattern, AnswerWith<RestApiPostCall>(bucket));
            break;
          case RestMethod_Put:
            tree_.Register(pattern, AnswerWith<RestApiPutCall>(bucket));
            break;
          case RestMethod_Delete:
            tree_.Register(pattern, AnswerWith<RestApiDeleteCall>(bucket));
            break;
          default:
            throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
      }
      bucket->push_back(index);
    }

    void RestRouter::Register(RestMethod method, const std::string& pathRegularExpression,
                              RestHandler handler)
    {
      Route route;
      route.method = method;
      route.source = pathRegularExpression;
      // Compiled before filing, so an expression that does not compile leaves no index in the
      // buckets.
      route.expression = CompileRouteExpression(pathRegularExpression);
      route.handler = std::move(handler);

      std::vector<std::string> patterns;
      TranslateRouteExpression(patterns, pathRegularExpression);
      for (const std::string& pattern : patterns)
      {
        // The index the route takes at the push_back() below; pushing it first would file it under
        // a wrong number.
        File(pattern, method, routes_.size());
      }
      routes_.push_back(std::move(route));
    }

    void RestRouter::CollectCandidates(std::set<size_t>& candidates, const std::string& path) const
    {
      CandidateCollector collector(candidates);
      tree_.LookupResource(SplitLevels(path), collector);
    }

    bool RestRouter::Matches(const std::string& path) const
    {
      std::set<size_t> candidates;
      CollectCandidates(candidates, path);
      for (size_t index : candidates)
      {
        // The method is not compared, so this is true even where Dispatch() would answer 405.
        if (boost::regex_match(path, routes_[index].expression))
        {
          return true;
        }
      }
      return false;
    }

    bool RestRouter::Dispatch(RestAnswer& answer, RestRequest& request) const
    {
      std::set<size_t> candidates;
      CollectCandidates(candidates, request.path);

      std::string allowed;
      // Indexes ascend, so of two matching routes with the request's method the one registered
      // first wins.
      for (size_t index : candidates)
      {
        const Route& route = routes_[index];
        boost::smatch what;
        if (!boost::regex_match(request.path, what, route.expression))
        {
          continue;
        }

        if (route.method != request.method)
        {
          const std::string name = EnumerationToString(route.method);
          // The commas around both make whole names match, so two GET routes list "GET" once.
          if (("," + allowed + ",").find("," + name + ",") == std::string::npos)
          {
            allowed += (allowed.empty() ? "" : ",") + name;
          }
          continue;
        }

        request.groups.clear();
        // Group 0 is the whole match and is left out. A group that took no part gives an empty
        // string, which keeps the later ones in place.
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
          // Replaces whatever form the handler had set before it threw; headers it added stay.
          answer.SetError(e.GetErrorCode(), e.GetDetails(), RestAnswer::ErrorMessage_Reason);
        }
        catch (const std::exception& e)
        {
          answer.SetError(ErrorCode_InternalError, e.what(), RestAnswer::ErrorMessage_Reason);
        }
        return true;
      }

      // No expression matched the path; false leaves the answer untouched.
      if (allowed.empty())
      {
        return false;
      }
      answer.SetMethodNotAllowed(allowed);
      return true;
    }
  }
}
