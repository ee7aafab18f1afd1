#pragma once

#include "RestApiCall.h"
#include "RestApiPath.h"

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Morvane
{
  // The routing tree of a REST API: one node per URI level, fixed children by name, wildcard
  // children by wildcard name, and at each node the handlers of URIs that end there and those of
  // URIs that continue below it.
  class RestApiHierarchy
  {
  public:
    class Resource
    {
    private:
      std::function<void(RestApiGetCall&)> get_;
      std::function<void(RestApiPostCall&)> post_;
      std::function<void(RestApiDeleteCall&)> delete_;
      std::function<void(RestApiPutCall&)> put_;

    public:
      void Register(const std::function<void(RestApiGetCall&)>& handler);
      void Register(const std::function<void(RestApiPostCall&)>& handler);
      void Register(const std::function<void(RestApiDeleteCall&)>& handler);
      void Register(const std::function<void(RestApiPutCall&)>& handler);

      // A method outside the four throws ErrorCode_ParameterOutOfRange.
      bool HasHandler(HttpMethod method) const;

      // False, calling nothing, when that method has no handler.
      bool Handle(RestApiGetCall& call) const;
      bool Handle(RestApiPostCall& call) const;
      bool Handle(RestApiDeleteCall& call) const;
      bool Handle(RestApiPutCall& call) const;

      bool IsEmpty() const;
    };

    class IVisitor
    {
    public:
      virtual ~IVisitor() {}

      // True stops the lookup.
      virtual bool Visit(const Resource& resource, const std::vector<std::string>& uri,
                         bool hasTrailing, const std::map<std::string, std::string>& uriArguments,
                         const std::vector<std::string>& trailing) = 0;
    };

  private:
    typedef std::map<std::string, std::unique_ptr<RestApiHierarchy>> Children;

    Resource handlers_;
    Children children_;
    Children wildcardChildren_;
    Resource handlersWithTrailing_;

    static RestApiHierarchy& AddChild(Children& children, const std::string& name);

    template <typename Handler>
    void RegisterInternal(const RestApiPath& path, const Handler& handler, size_t depth);

    bool LookupResource(const std::map<std::string, std::string>& arguments,
                        const std::vector<std::string>& uri, IVisitor& visitor, size_t depth) const;

    bool GetDirectory(Json::Value& result, const std::vector<std::string>& uri, size_t depth) const;

  public:
    void Register(const std::string& pattern, const std::function<void(RestApiGetCall&)>& handler);
    void Register(const std::string& pattern, const std::function<void(RestApiPostCall&)>& handler);
    void Register(const std::string& pattern,
                  const std::function<void(RestApiDeleteCall&)>& handler);
    void Register(const std::string& pattern, const std::function<void(RestApiPutCall&)>& handler);

    // At each node: an exact end of the URI first, then the fixed child, then the wildcard
    // children by name, then the node's catch-all tail. A visitor that answers false makes the
    // lookup go on through every other way the URI matches.
    bool LookupResource(const std::vector<std::string>& uri, IVisitor& visitor) const;

    bool CanGenerateDirectory() const;

    // The names of the fixed children of the node the URI reaches, as a JSON array; false when
    // no node is reached or its children are not all known by name.
    bool GetDirectory(Json::Value& result, const std::vector<std::string>& uri) const;

    // Every route as nested objects, a wildcard as "<name>".
    void CreateSiteMap(Json::Value& result) const;

    // The methods of every resource the URI reaches without a catch-all tail.
    void GetAcceptedMethods(std::set<HttpMethod>& methods,
                            const std::vector<std::string>& uri) const;

    // Visits every registered resource, its path written with "{name}" for wildcards; a
    // wildcard name used twice on one path throws ErrorCode_InternalError.
    void ExploreAllResources(IVisitor& visitor, const std::vector<std::string>& path,
                             const std::set<std::string>& argumentNames) const;
  };
}
