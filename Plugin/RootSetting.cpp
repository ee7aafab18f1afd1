/*
 * Checks the configured root path in one pass over its characters, turns a refusal into a logged
 * exception, and escapes text for use inside a regular expression.
 */
#include "RootSetting.h"

#include <Logging.h>
#include <MorvaneException.h>

#include <cstring>

namespace Lumora
{
  namespace
  {
    bool IsComponentCharacter(char c)
    {
      // Explicit ASCII ranges keep the answer independent of the locale and refuse every byte of a
      // non-ASCII character.
      return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_' || c == '~');
    }
  }

  bool IsValidRoot(const std::string& root)
  {
    if (root.empty() || root.front() != '/' || root.back() != '/')
    {
      return false;
    }

    // True while nothing has been read since the last slash. In "/ui//" the slash at index 3 sets
    // it again, so the one at index 4 is refused.
    bool componentIsEmpty = true;
    for (size_t i = 1; i < root.size(); i++)
    {
      if (root[i] == '/')
      {
        if (componentIsEmpty)
        {
          return false;  // "//", wherever it stands
        }
        componentIsEmpty = true;
      }
      else if (IsComponentCharacter(root[i]))
      {
        componentIsEmpty = false;
      }
      else
      {
        return false;
      }
    }

    // Reaching here with root == "/" leaves componentIsEmpty true, which is the accepted case.
    return true;
  }

  void CheckRoot(const std::string& root)
  {
    if (!IsValidRoot(root))
    {
      LOG(ERROR) << "Lumora: '"
                 << "Root"
                 << "' configuration shall start with a '/' and end with a '/': " << root;
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }
  }

  std::string EscapeForRegularExpression(const std::string& text)
  {
    static const char* const kSpecial = "\\^$.|?*+()[]{}";

    std::string result;
    result.reserve(text.size() * 2);
    for (char c : text)
    {
      // strchr also finds the terminating zero of kSpecial, so a zero character is excluded first.
      // "/a.b/" becomes "/a\.b/".
      if (c != '\0' && std::strchr(kSpecial, c) != nullptr)
      {
        result.push_back('\\');
      }
      result.push_back(c);
    }
    return result;
  }
}
