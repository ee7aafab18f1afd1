#include "Rest/RoutePatterns.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Alternatives expanded into fixed names beyond this many patterns become a wildcard.
      const size_t kMaximumPatterns = 64;

      const char* const kAnything = "/*";

      bool IsPlainText(const std::string& text)
      {
        return !text.empty() && text.find_first_of("\\^$.|?*+()[]{}") == std::string::npos;
      }

      bool IsQuantifier(char c)
      {
        return c == '*' || c == '+' || c == '?' || c == '{';
      }

      // Splits at the "/" outside groups and bracket expressions. False when the expression
      // cannot be read so: unbalanced, an alternative outside every group (it would span
      // levels), or a "(?" other than "(?:" (a modifier such as "(?i)" changes how the text of
      // every level compares).
      bool SplitLevels(std::vector<std::string>& levels, const std::string& expression)
      {
        levels.assign(1, std::string());
        int groups = 0;
        bool inBracket = false;

        for (size_t i = 0; i < expression.size(); i++)
        {
          const char c = expression[i];
          if (c == '\\')
          {
            if (i + 1 == expression.size())
            {
              return false;
            }
            levels.back() += expression.substr(i, 2);
            i++;
            continue;
          }

          if (inBracket)
          {
            // "]" right after "[" or "[^" is a member, not the end.
            const std::string& level = levels.back();
            const bool first = (level.back() == '[' || (level.size() >= 2 && level.back() == '^' &&
                                                        level[level.size() - 2] == '['));
            inBracket = !(c == ']' && !first);
          }
          else if (c == '[')
          {
            inBracket = true;
          }
          else if (c == '(')
          {
            if (i + 1 < expression.size() && expression[i + 1] == '?' &&
                (i + 2 >= expression.size() || expression[i + 2] != ':'))
            {
              return false;
            }
            groups++;
          }
          else if (c == ')')
          {
            if (--groups < 0)
            {
              return false;
            }
          }
          else if (c == '|' && groups == 0)
          {
            return false;
          }
          else if (c == '/' && groups == 0)
          {
            levels.push_back(std::string());
            continue;
          }

          levels.back() += c;
        }

        return groups == 0 && !inBracket;
      }

      // The names of "(a|b|c)" or "(?:a|b|c)" when every alternative is plain text.
      bool GetAlternatives(std::vector<std::string>& names, const std::string& level)
      {
        size_t start;
        if (level.compare(0, 3, "(?:") == 0)
        {
          start = 3;
        }
        else if (level.compare(0, 1, "(") == 0)
        {
          start = 1;
        }
        else
        {
          return false;
        }

        if (level.size() <= start || level.back() != ')')
        {
          return false;
        }

        names.clear();
        const std::string inside = level.substr(start, level.size() - start - 1);
        size_t from = 0;
        for (;;)
        {
          const size_t bar = inside.find('|', from);
          const std::string name = inside.substr(from, bar == std::string::npos ? bar : bar - from);
          if (!IsPlainText(name))
          {
            return false;
          }
          names.push_back(name);
          if (bar == std::string::npos)
          {
            return true;
          }
          from = bar + 1;
        }
      }

      bool IsWholeLevel(const std::string& level)
      {
        return level == "([^/]+)" || level == "[^/]+";
      }

      // The names of the tree that the level takes under each of `prefixCount` prefixes; false
      // when it cannot be read as a level.
      bool ReadLevel(std::vector<std::string>& names, const std::string& level, size_t depth,
                     size_t prefixCount)
      {
        names.clear();
        if (IsPlainText(level))
        {
          names.push_back(level);
          return true;
        }

        const bool alternatives = GetAlternatives(names, level);
        if (alternatives && prefixCount * names.size() <= kMaximumPatterns)
        {
          return true;  // each alternative becomes a fixed name of its own
        }

        if (alternatives || IsWholeLevel(level))
        {
          names.assign(1, "{" + std::to_string(depth) + "}");
          return true;
        }

        return false;  // an empty level included
      }
    }

    void TranslateRouteExpression(std::vector<std::string>& patterns, const std::string& expression)
    {
      patterns.clear();

      std::vector<std::string> levels;
      if (expression.empty() || expression[0] != '/' || !SplitLevels(levels, expression.substr(1)))
      {
        patterns.push_back(kAnything);
        return;
      }

      // The "/" before a level that starts with a quantifier is optional: the level before it
      // may then run into this one, so neither can be read as a level of its own.
      size_t readable = levels.size();
      for (size_t i = 0; i < levels.size(); i++)
      {
        if (!levels[i].empty() && IsQuantifier(levels[i][0]))
        {
          readable = (i == 0 ? 0 : i - 1);
          break;
        }
      }

      // "/" alone matches the root; a single empty level is the expression "/".
      if (levels.size() == 1 && levels[0].empty())
      {
        patterns.push_back("/");
        return;
      }

      std::vector<std::string> prefixes(1, std::string());
      bool trailing = false;

      for (size_t depth = 0; depth < levels.size(); depth++)
      {
        const std::string& level = levels[depth];
        std::vector<std::string> names;

        if (depth >= readable || !ReadLevel(names, level, depth, prefixes.size()))
        {
          trailing = true;
          break;
        }

        std::vector<std::string> extended;
        for (const std::string& prefix : prefixes)
        {
          for (const std::string& name : names)
          {
            extended.push_back(prefix + "/" + name);
          }
        }
        prefixes.swap(extended);
      }

      for (const std::string& prefix : prefixes)
      {
        patterns.push_back(trailing ? prefix + kAnything : prefix);
      }
    }

    boost::regex CompileRouteExpression(const std::string& expression)
    {
      try
      {
        return boost::regex(expression);
      }
      catch (const boost::regex_error& e)
      {
        throw MorvaneException(ErrorCode_BadParameterType,
                               "Invalid route expression \"" + expression + "\": " + e.what(),
                               true);
      }
    }
  }
}
