/*
 * Stores REST handlers in a tree of URI components and finds those that a URI reaches.
 * Registration parses a pattern into a RestApiPath, walks down one node per level, creating nodes
 * as needed, and puts the handler in one of the last node's two resources, for an exact end or for
 * a catch-all tail. Lookup follows the same levels with backtracking and passes each match to a
 * visitor, which decides whether to go on. The directory, site map and exploration functions are
 * separate recursive walks over the same nodes, and none of them calls a handler.
 */
#include "RestApiHierarchy.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace
  {
    // Adds the methods of each exact match to a set owned by the caller, which must outlive the
    // visitor. The set is not cleared first, so methods already in it remain.
    class AcceptedMethodsVisitor : public RestApiHierarchy::IVisitor
    {
    private:
      std::set<HttpMethod>& methods_;

    public:
      explicit AcceptedMethodsVisitor(std::set<HttpMethod>& methods) : methods_(methods) {}

      bool Visit(const RestApiHierarchy::Resource& resource, const std::vector<std::string>&,
                 bool hasTrailing, const std::map<std::string, std::string>&,
                 const std::vector<std::string>&) override
      {
        if (!hasTrailing)
        {
          for (HttpMethod method :
               {HttpMethod_Get, HttpMethod_Post, HttpMethod_Delete, HttpMethod_Put})
          {
            if (resource.HasHandler(method))
            {
              methods_.insert(method);
            }
          }
        }
        return false;  // every match counts
      }
    };

    template <typename Record>
    bool CallIfRegistered(const std::function<void(Record&)>& handler, Record& call)
    {
      // Calling an empty std::function would throw std::bad_function_call, so a missing handler is
      // reported as false instead.
      if (handler)
      {
        handler(call);
        return true;
      }
      return false;
    }
  }


  void RestApiHierarchy::Resource::Register(const std::function<void(RestApiGetCall&)>& handler)
  {
    // Registering the same method again replaces the earlier handler, so for one route the last
    // registration wins.
    get_ = handler;
  }

  void RestApiHierarchy::Resource::Register(const std::function<void(RestApiPostCall&)>& handler)
  {
    post_ = handler;
  }

  void RestApiHierarchy::Resource::Register(const std::function<void(RestApiDeleteCall&)>& handler)
  {
    delete_ = handler;
  }

  void RestApiHierarchy::Resource::Register(const std::function<void(RestApiPutCall&)>& handler)
  {
    put_ = handler;
  }

  bool RestApiHierarchy::Resource::HasHandler(HttpMethod method) const
  {
    switch (method)
    {
      case HttpMethod_Get:
        return static_cast<bool>(get_);
      case HttpMethod_Post:
        return static_cast<bool>(post_);
      case HttpMethod_Delete:
        return static_cast<bool>(delete_);
      case HttpMethod_Put:
        return static_cast<bool>(put_);
      default:
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }

  bool RestApiHierarchy::Resource::Handle(RestApiGetCall& call) const
  {
    return CallIfRegistered(get_, call);
  }

  bool RestApiHierarchy::Resource::Handle(RestApiPostCall& call) const
  {
    return CallIfRegistered(post_, call);
  }

  bool RestApiHierarchy::Resource::Handle(RestApiDeleteCall& call) const
  {
    return CallIfRegistered(delete_, call);
  }

  bool RestApiHierarchy::Resource::Handle(RestApiPutCall& call) const
  {
    return CallIfRegistered(put_, call);
  }

  bool RestApiHierarchy::Resource::IsEmpty() const
  {
    return !get_ && !post_ && !delete_ && !put_;
  }


  RestApiHierarchy& RestApiHierarchy::AddChild(Children& children, const std::string& name)
  {
    // operator[] inserts a null pointer for a new name, which is filled at once so that the walks
    // can dereference every child. A known name gives the existing node, so patterns with a common
    // prefix share its nodes.
    std::unique_ptr<RestApiHierarchy>& child = children[name];
    if (!child)
    {
      child.reset(new RestApiHierarchy);
    }
    return *child;
  }

  template <typename Handler>
  void RestApiHierarchy::RegisterInternal(const RestApiPath& path, const Handler& handler,
                                          size_t depth)
  {
    // The catch-all "*" is not a level of the path, so its handler belongs to the node of the last
    // real component: the levels "a", "{id}" and "*" end at depth 2, in handlersWithTrailing_ of
    // the "id" node.
    if (depth == path.GetLevelCount())
    {
      (path.IsUniversalTrailing() ? handlersWithTrailing_ : handlers_).Register(handler);
    }
    else if (path.IsWildcardLevel(depth))
    {
      // Wildcards are keyed by name, so "{id}" and "{name}" at the same level make two sibling
      // nodes, and a lookup tries both.
      AddChild(wildcardChildren_, path.GetWildcardName(depth))
        .RegisterInternal(path, handler, depth + 1);
    }
    else
    {
      AddChild(children_, path.GetLevelName(depth)).RegisterInternal(path, handler, depth + 1);
    }
  }

  void RestApiHierarchy::Register(const std::string& pattern,
                                  const std::function<void(RestApiGetCall&)>& handler)
  {
    RegisterInternal(RestApiPath(pattern), handler, 0);
  }

  void RestApiHierarchy::Register(const std::string& pattern,
                                  const std::function<void(RestApiPostCall&)>& handler)
  {
    RegisterInternal(RestApiPath(pattern), handler, 0);
  }

  void RestApiHierarchy::Register(const std::string& pattern,
                                  const std::function<void(RestApiDeleteCall&)>& handler)
  {
    RegisterInternal(RestApiPath(pattern), handler, 0);
  }

  void RestApiHierarchy::Register(const std::string& pattern,
                                  const std::function<void(RestApiPutCall&)>& handler)
  {
    RegisterInternal(RestApiPath(pattern), handler, 0);
  }

  bool RestApiHierarchy::LookupResource(const std::map<std::string, std::string>& arguments,
                                        const std::vector<std::string>& uri, IVisitor& visitor,
                                        size_t depth) const
  {
    // Keeps begin() + depth below from passing the end of the URI.
    if (uri.size() < depth)
    {
      return false;
    }

    if (uri.size() == depth && !handlers_.IsEmpty() &&
        visitor.Visit(handlers_, uri, false, arguments, std::vector<std::string>()))
    {
      return true;
    }

    if (uri.size() > depth)
    {
      // A fixed child that matches this component but leads to no accepted resource does not end
      // the search: the wildcards are tried with the same component.
      const Children::const_iterator fixed = children_.find(uri[depth]);
      if (fixed != children_.end() &&
          fixed->second->LookupResource(arguments, uri, visitor, depth + 1))
      {
        return true;
      }

      for (const auto& wildcard : wildcardChildren_)
      {
        // Each wildcard gets its own copy, so a branch that fails leaves no argument behind for
        // its siblings or for the tail of this node.
        std::map<std::string, std::string> extended = arguments;
        extended[wildcard.first] = uri[depth];
        if (wildcard.second->LookupResource(extended, uri, visitor, depth + 1))
        {
          return true;
        }
      }
    }

    // Tried last, so a more precise route wins when the visitor stops at its first match. The tail
    // may be empty: at depth 1, the URI "a", "b", "c" gives "b", "c", and the URI "a" alone gives
    // nothing but still matches.
    if (!handlersWithTrailing_.IsEmpty())
    {
      const std::vector<std::string> trailing(uri.begin() + static_cast<std::ptrdiff_t>(depth),
                                              uri.end());
      if (visitor.Visit(handlersWithTrailing_, uri, true, arguments, trailing))
      {
        return true;
      }
    }
    return false;
  }

  bool RestApiHierarchy::LookupResource(const std::vector<std::string>& uri,
                                        IVisitor& visitor) const
  {
    return LookupResource(std::map<std::string, std::string>(), uri, visitor, 0);
  }

  bool RestApiHierarchy::CanGenerateDirectory() const
  {
    // A wildcard or a tail accepts names that cannot be listed. Handlers on the node itself do not
    // matter.
    return handlersWithTrailing_.IsEmpty() && wildcardChildren_.empty();
  }

  bool RestApiHierarchy::GetDirectory(Json::Value& result, const std::vector<std::string>& uri,
                                      size_t depth) const
  {
    // Still on the way down. A fixed child that cannot be listed counts as a failure, so the
    // wildcards are tried after it; result is written only once a node can be listed.
    if (depth < uri.size())
    {
      const Children::const_iterator fixed = children_.find(uri[depth]);
      if (fixed != children_.end() && fixed->second->GetDirectory(result, uri, depth + 1))
      {
        return true;
      }
      for (const auto& wildcard : wildcardChildren_)
      {
        if (wildcard.second->GetDirectory(result, uri, depth + 1))
        {
          return true;
        }
      }
      return false;
    }

    if (!CanGenerateDirectory())
    {
      return false;
    }
    // A node without children gives an empty array and true. The names come out sorted, since the
    // children are in a std::map.
    result = Json::arrayValue;
    for (const auto& child : children_)
    {
      result.append(child.first);
    }
    return true;
  }

  bool RestApiHierarchy::GetDirectory(Json::Value& result,
                                      const std::vector<std::string>& uri) const
  {
    return GetDirectory(result, uri, 0);
  }

  void RestApiHierarchy::CreateSiteMap(Json::Value& result) const
  {
    // Set even without children, so a leaf appears as {} rather than null. Only the nodes are
    // shown, not their methods or catch-all tails.
    result = Json::objectValue;
    for (const auto& child : children_)
    {
      child.second->CreateSiteMap(result[child.first]);
    }
    for (const auto& wildcard : wildcardChildren_)
    {
      wildcard.second->CreateSiteMap(result["<" + wildcard.first + ">"]);
    }
  }

  void RestApiHierarchy::GetAcceptedMethods(std::set<HttpMethod>& methods,
                                            const std::vector<std::string>& uri) const
  {
    AcceptedMethodsVisitor visitor(methods);
    // The returned value says nothing here, as this visitor always answers false.
    LookupResource(uri, visitor);
  }

  void RestApiHierarchy::ExploreAllResources(IVisitor& visitor,
                                             const std::vector<std::string>& path,
                                             const std::set<std::string>& argumentNames) const
  {
    // No real URI is explored, so the arguments carry the wildcard names with empty values.
    std::map<std::string, std::string> arguments;
    for (const std::string& name : argumentNames)
    {
      arguments[name] = "";
    }

    const std::vector<std::string> noTrailing;
    if (!handlers_.IsEmpty())
    {
      // The visitor's answer is ignored, here and for the tail: exploration cannot be stopped
      // early.
      visitor.Visit(handlers_, path, false, arguments, noTrailing);
    }
    if (!handlersWithTrailing_.IsEmpty())
    {
      visitor.Visit(handlersWithTrailing_, path, true, arguments, noTrailing);
    }

    for (const auto& child : children_)
    {
      std::vector<std::string> extended = path;
      extended.push_back(child.first);
      child.second->ExploreAllResources(visitor, extended, argumentNames);
    }

    for (const auto& wildcard : wildcardChildren_)
    {
      // Checked while walking, not at registration, so resources visited before the faulty path
      // have already reached the visitor.
      if (argumentNames.count(wildcard.first) != 0)
      {
        throw MorvaneException(ErrorCode_InternalError,
                               "Twice the same URI argument in a path: " + wildcard.first);
      }
      std::vector<std::string> extended = path;
      extended.push_back("{" + wildcard.first + "}");
      // Copied for this branch only, so sibling branches may use the same wildcard name.
      std::set<std::string> names = argumentNames;
      names.insert(wildcard.first);
      wildcard.second->ExploreAllResources(visitor, extended, names);
    }
  }
}
