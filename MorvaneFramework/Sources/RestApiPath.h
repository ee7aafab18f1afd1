#pragma once

#include <map>
#include <string>
#include <vector>

namespace Morvane
{
  // A parsed URI pattern: fixed levels, "{name}" wildcard levels and an optional final "*" that
  // takes whatever follows.
  class RestApiPath
  {
  private:
    std::vector<std::string> levels_;         // "" for a wildcard level
    std::vector<std::string> wildcardNames_;  // "" for a fixed level
    std::vector<bool> isWildcard_;            // a wildcard may be named "" ("{}")
    bool isUniversalTrailing_;

    void CheckLevel(size_t level) const;

  public:
    explicit RestApiPath(const std::string& pattern);

    // Fewer components than levels, or more without a trailing "*", leave the outputs untouched.
    bool Match(std::map<std::string, std::string>& arguments, std::vector<std::string>& trailing,
               const std::vector<std::string>& uri) const;

    bool Match(std::map<std::string, std::string>& arguments, std::vector<std::string>& trailing,
               const std::string& uri) const;

    bool Match(const std::vector<std::string>& uri) const;

    size_t GetLevelCount() const { return levels_.size(); }

    bool IsWildcardLevel(size_t level) const;

    bool IsUniversalTrailing() const { return isUniversalTrailing_; }

    const std::string& GetWildcardName(size_t level) const;

    const std::string& GetLevelName(size_t level) const;
  };
}
