/*
 * Parses a route pattern into levels, each a literal or a named wildcard, with an optional
 * catch-all tail, and matches URIs against it. The constructor fills three vectors with one entry
 * per level, and the other methods read them by the same index. The Match overloads all end in the
 * one that takes split components.
 */
#include "RestApiPath.h"

#include "MorvaneException.h"
#include "Toolbox.h"

namespace Morvane
{
  RestApiPath::RestApiPath(const std::string& pattern) : isUniversalTrailing_(false)
  {
    std::vector<std::string> components;
    Toolbox::SplitUriComponents(components, pattern);

    // Only a final "*" is a tail; elsewhere it stays a literal component.
    if (!components.empty() && components.back() == "*")
    {
      isUniversalTrailing_ = true;
      components.pop_back();
    }

    for (const std::string& component : components)
    {
      // The size is tested first because front() and back() need a non-empty string. "{id}" gives
      // the name "id".
      if (component.size() >= 2 && component.front() == '{' && component.back() == '}')
      {
        // The empty text keeps the three vectors aligned.
        levels_.push_back("");
        wildcardNames_.push_back(component.substr(1, component.size() - 2));
        isWildcard_.push_back(true);
      }
      else
      {
        levels_.push_back(component);
        wildcardNames_.push_back("");
        isWildcard_.push_back(false);
      }
    }
  }

  void RestApiPath::CheckLevel(size_t level) const
  {
    if (level >= levels_.size())
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }

  bool RestApiPath::Match(std::map<std::string, std::string>& arguments,
                          std::vector<std::string>& trailing,
                          const std::vector<std::string>& uri) const
  {
    // Makes uri[i] valid for each level below. With two levels and a tail, four components match
    // and leave two in trailing, while one component fails.
    if (uri.size() < levels_.size() || (uri.size() > levels_.size() && !isUniversalTrailing_))
    {
      return false;
    }

    // A URI of the wrong length leaves the outputs untouched, but a literal that differs later may
    // leave some arguments filled.
    arguments.clear();
    trailing.clear();

    for (size_t i = 0; i < levels_.size(); i++)
    {
      if (isWildcard_[i])
      {
        arguments[wildcardNames_[i]] = uri[i];
      }
      else if (levels_[i] != uri[i])
      {
        return false;
      }
    }

    if (isUniversalTrailing_)
    {
      trailing.assign(uri.begin() + static_cast<std::ptrdiff_t>(levels_.size()), uri.end());
    }
    return true;
  }

  bool RestApiPath::Match(std::map<std::string, std::string>& arguments,
                          std::vector<std::string>& trailing, const std::string& uri) const
  {
    std::vector<std::string> components;
    Toolbox::SplitUriComponents(components, uri);
    return Match(arguments, trailing, components);
  }

  bool RestApiPath::Match(const std::vector<std::string>& uri) const
  {
    std::map<std::string, std::string> arguments;
    std::vector<std::string> trailing;
    return Match(arguments, trailing, uri);
  }

  bool RestApiPath::IsWildcardLevel(size_t level) const
  {
    CheckLevel(level);
    return isWildcard_[level];
  }

  const std::string& RestApiPath::GetWildcardName(size_t level) const
  {
    // A level past the end throws ErrorCode_ParameterOutOfRange from IsWildcardLevel before its
    // kind is judged.
    if (!IsWildcardLevel(level))
    {
      throw MorvaneException(ErrorCode_BadParameterType);
    }
    return wildcardNames_[level];
  }

  const std::string& RestApiPath::GetLevelName(size_t level) const
  {
    if (IsWildcardLevel(level))
    {
      throw MorvaneException(ErrorCode_BadParameterType);
    }
    return levels_[level];
  }
}
