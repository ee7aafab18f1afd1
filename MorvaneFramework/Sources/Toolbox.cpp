/*
 * Byte-wise string helpers: ASCII case mapping, cutting text and URI paths into parts, replacing
 * ${...} references from a dictionary, and reading and comparing version numbers. The splitters
 * share Tokenize and differ in one flag, and the set form of SplitString goes through the vector
 * form. IsVersionAbove calls ParseVersion, which relies on ParseVersionNumbers, so the accepted
 * number format is decided in one place. No state is kept between calls.
 */
#include "Toolbox.h"

#include "MorvaneException.h"

#include <boost/regex.hpp>

#include <stdio.h>
#include <string.h>

namespace Morvane
{
  namespace
  {
    // The C library's mapping in the default locale, written out so that a locale set elsewhere
    // in the process cannot change bytes above 127.
    char LowerAscii(char c)
    {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    char UpperAscii(char c)
    {
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }

    // Clears result before reading source, so source must not be an element of result. The last
    // token has no separator after it: for "a,b," the loop stores a and b and leaves current
    // empty, and keepEmptyLastToken decides whether that empty token is added.
    void Tokenize(std::vector<std::string>& result, const std::string& source, char separator,
                  bool keepEmptyLastToken)
    {
      result.clear();

      // Counting first allows one reservation, since n separators give at most n + 1 tokens.
      size_t separators = 0;
      for (char c : source)
      {
        if (c == separator)
        {
          separators++;
        }
      }
      result.reserve(separators + 1);

      std::string current;
      for (char c : source)
      {
        if (c == separator)
        {
          result.push_back(current);
          current.clear();
        }
        else
        {
          current.push_back(c);
        }
      }

      if (keepEmptyLastToken || !current.empty())
      {
        result.push_back(current);
      }
    }

    bool ParseVersionNumbers(int (&numbers)[3], const char* version)
    {
      // Missing minor and revision numbers are 0.
      int parsed[3] = {0, 0, 0};

      // The longest form comes first, because a shorter pattern also matches a longer version and
      // would drop its last numbers. The width of 4 keeps each number within int; a fifth digit
      // ends the match, so "1.12345.6" falls through to the second pattern and gives 1, 1234, 0.
      if (sscanf(version, "%4d.%4d.%4d", &parsed[0], &parsed[1], &parsed[2]) != 3)
      {
        parsed[0] = parsed[1] = parsed[2] = 0;
        if (sscanf(version, "%4d.%4d", &parsed[0], &parsed[1]) != 2)
        {
          parsed[0] = parsed[1] = 0;
          if (sscanf(version, "%4d", &parsed[0]) != 1)
          {
            return false;
          }
        }
      }

      // "%4d" accepts a sign, so "1.-2" is read as 1 and -2 and refused here.
      for (int value : parsed)
      {
        if (value < 0)
        {
          return false;
        }
      }

      for (size_t i = 0; i < 3; i++)
      {
        numbers[i] = parsed[i];
      }
      return true;
    }
  }

  namespace Toolbox
  {
    void ToLowerCase(std::string& text)
    {
      for (char& c : text)
      {
        c = LowerAscii(c);
      }
    }

    void ToLowerCase(std::string& result, const std::string& source)
    {
      result = source;
      ToLowerCase(result);
    }

    void ToUpperCase(std::string& text)
    {
      for (char& c : text)
      {
        c = UpperAscii(c);
      }
    }

    void ToUpperCase(std::string& result, const std::string& source)
    {
      result = source;
      ToUpperCase(result);
    }

    void SplitUriComponents(std::vector<std::string>& components, const std::string& uri)
    {
      components.clear();

      if (uri.empty() || uri[0] != '/')
      {
        throw MorvaneException(ErrorCode_BadUri);
      }

      // The current component begins at start. For "/a/b/", the "/" at 2 stores a and moves start
      // to 3, and the one at 4 stores b and moves it to 5, the size, so nothing remains.
      size_t start = 1;
      for (size_t i = 1; i < uri.size(); i++)
      {
        if (uri[i] == '/')
        {
          components.push_back(uri.substr(start, i - start));
          start = i + 1;
        }
      }

      // One trailing "/" is tolerated and adds nothing.
      if (start < uri.size())
      {
        components.push_back(uri.substr(start));
      }

      // "/a//b" gives a, "" and b. As the check runs on the filled list, components is not empty
      // when this throws.
      for (const std::string& component : components)
      {
        if (component.empty())
        {
          throw MorvaneException(ErrorCode_BadUri);
        }
      }
    }

    void TokenizeString(std::vector<std::string>& result, const std::string& source, char separator)
    {
      Tokenize(result, source, separator, true);
    }

    void SplitString(std::vector<std::string>& result, const std::string& source, char separator)
    {
      Tokenize(result, source, separator, false);
    }

    void SplitString(std::set<std::string>& result, const std::string& source, char separator)
    {
      // The local vector lets source be read in full before result is cleared. The set then sorts
      // and merges: "b,a,b" gives a, b.
      std::vector<std::string> tokens;
      SplitString(tokens, source, separator);

      result.clear();
      result.insert(tokens.begin(), tokens.end());
    }

    // Walks the matches from left to right, copying the literal text between them. A quoted
    // default may hold "}", as in ${A:-"x}y"}, while an unquoted one ends at the first "}".
    std::string SubstituteVariables(const std::string& source,
                                    const std::map<std::string, std::string>& dictionary)
    {
      // Groups: 1 plain name; 2-3 name and unquoted default; 4-5 name and double-quoted default;
      // 6-7 name and single-quoted default.
      const boost::regex reference(
        "\\$\\{([^:]*?)\\}|"
        "\\$\\{([^:]*?):-([^'\"]*?)\\}|"
        "\\$\\{([^:]*?):-\"([^\"]*?)\"\\}|"
        "\\$\\{([^:]*?):-'([^']*?)'\\}");

      std::string result;
      std::string::const_iterator last = source.begin();

      for (boost::sregex_iterator it(source.begin(), source.end(), reference), end; it != end; ++it)
      {
        const boost::smatch& match = *it;
        result.append(last, match[0].first);
        last = match[0].second;

        // A group that took no part in the match has length 0, so the lengths tell which form was
        // found. An empty name has length 0 too, which is how ${} and ${:-x} reach the final else.
        if (match[1].length() > 0)
        {
          std::map<std::string, std::string>::const_iterator found =
            dictionary.find(match[1].str());
          if (found != dictionary.end())
          {
            result += found->second;
          }
          continue;
        }

        std::string name, defaultValue;
        if (match[2].length() > 0)
        {
          name = match[2].str();
          defaultValue = match[3].str();
        }
        else if (match[4].length() > 0)
        {
          name = match[4].str();
          defaultValue = match[5].str();
        }
        else if (match[6].length() > 0)
        {
          name = match[6].str();
          defaultValue = match[7].str();
        }
        else
        {
          throw MorvaneException(ErrorCode_InternalError);
        }

        std::map<std::string, std::string>::const_iterator found = dictionary.find(name);
        result += (found == dictionary.end() ? defaultValue : found->second);
      }

      result.append(last, source.end());
      return result;
    }

    bool ParseVersion(uint32_t& major, uint32_t& minor, uint32_t& revision, const char* version)
    {
      if (version == NULL)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }

      int numbers[3];
      if (!ParseVersionNumbers(numbers, version))
      {
        return false;
      }

      major = static_cast<uint32_t>(numbers[0]);
      minor = static_cast<uint32_t>(numbers[1]);
      revision = static_cast<uint32_t>(numbers[2]);
      return true;
    }

    bool IsVersionAbove(const char* version, uint32_t major, uint32_t minor, uint32_t revision)
    {
      if (version == NULL)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }

      // Must precede parsing, which would refuse a text without a number.
      if (strcmp(version, "mainline") == 0)
      {
        return true;
      }

      uint32_t a, b, c;
      if (!ParseVersion(a, b, c, version))
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange,
                               std::string("Not a valid version: ") + version, true);
      }

      // The first number that differs decides, so 1.9.0 is below 1.12.0. Equal versions reach the
      // last branch, where ">=" gives true.
      if (a != major)
      {
        return a > major;
      }
      else if (b != minor)
      {
        return b > minor;
      }
      else
      {
        return c >= revision;
      }
    }
  }
}
