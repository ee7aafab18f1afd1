/*
 * Compiles the text of a find constraint into one of five kinds and tests tag values against it.
 * The constructor picks the kind once, by tests whose order matters, and Matches then dispatches
 * on it. Wildcards compare case-folded code points on both sides, so that "?" stands for a
 * character and not for one byte of UTF-8; exact values and ranges compare the raw bytes.
 */
#include "Archive/TagMatcher.h"

#include "Dicom/MainDicomTags.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      char32_t FoldCodePoint(char32_t c)
      {
        if (c >= 'A' && c <= 'Z')
          return c + 32;
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
          return c + 32;  // Latin-1
        if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
          return c + 32;  // Greek
        if (c >= 0x410 && c <= 0x42F)
          return c + 32;  // Cyrillic
        if (c >= 0x400 && c <= 0x40F)
          return c + 80;
        if (c >= 0x100 && c <= 0x17F && (c % 2) == 0)
          return c + 1;  // Latin Extended-A (most)
        return c;
      }

      // Remembers only the latest "*": on a mismatch that star takes one more character and
      // matching resumes just after it. With "A*C" on "ABCC", the star first takes "B"; as the
      // last "C" is then left over, it grows to "BC" and the match succeeds.
      bool MatchWildcard(const std::u32string& pattern, const std::u32string& value)
      {
        size_t p = 0, v = 0, star = std::u32string::npos, mark = 0;
        while (v < value.size())
        {
          if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == value[v]))
          {
            p++;
            v++;
          }
          else if (p < pattern.size() && pattern[p] == U'*')
          {
            star = p++;
            mark = v;
          }
          else if (star != std::u32string::npos)
          {
            p = star + 1;
            v = ++mark;
          }
          else
          {
            return false;
          }
        }
        while (p < pattern.size() && pattern[p] == U'*')
        {
          p++;
        }
        return p == pattern.size();
      }
    }

    std::u32string FoldCase(const std::string& utf8)
    {
      std::u32string result;
      result.reserve(utf8.size());
      for (size_t i = 0; i < utf8.size();)
      {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = (c >= 0xF0 && c < 0xF8)   ? 3
                    : (c >= 0xE0) && c < 0xF0 ? 2
                    : (c >= 0xC0 && c < 0xE0) ? 1
                                              : 0;
        // The shift leaves the payload bits of the lead byte. Bytes C3 89 give 3, then (3 << 6) |
        // 9 = 0xC9, which folds to 0xE9.
        char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
        bool valid = (c < 0x80 || extra > 0) && i + extra < utf8.size();
        for (int k = 1; valid && k <= extra; k++)
        {
          const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
          valid = (next & 0xC0) == 0x80;
          code = (code << 6) | (next & 0x3F);
        }
        if (!valid)
        {
          // Only this byte is consumed, so the loop still advances and decoding resumes at the
          // next one.
          code = c;
          extra = 0;
        }
        result.push_back(FoldCodePoint(code));
        i += 1 + extra;
      }
      return result;
    }

    TagMatcher::TagMatcher(const std::string& keyword, const std::string& constraint)
    {
      if (constraint.empty() || constraint == "*")
      {
        kind_ = Kind_Universal;
      }
      else if (constraint.find('\\') != std::string::npos)
      {
        // Tested before ranges and wildcards because each part chooses its own kind. Parts hold no
        // backslash, so the recursion stops after one level.
        kind_ = Kind_Alternatives;
        size_t start = 0;
        while (true)
        {
          const size_t end = constraint.find('\\', start);
          const std::string part =
            constraint.substr(start, end == std::string::npos ? std::string::npos : end - start);
          // An empty part would become a universal matcher and make the whole list match
          // everything.
          if (!part.empty())
          {
            alternatives_.emplace_back(new TagMatcher(keyword, part));
          }
          if (end == std::string::npos)
          {
            break;
          }
          start = end + 1;
        }
      }
      else if (IsDateTag(keyword) && constraint.find('-') != std::string::npos)
      {
        kind_ = Kind_Range;
        // The first dash splits the bounds: "20240101-" leaves upper_ empty, which means no upper
        // limit.
        const size_t dash = constraint.find('-');
        lower_ = constraint.substr(0, dash);
        upper_ = constraint.substr(dash + 1);
      }
      else if (constraint.find_first_of("*?") != std::string::npos)
      {
        kind_ = Kind_Wildcard;
        pattern_ = FoldCase(constraint);
      }
      else
      {
        kind_ = Kind_Exact;
        exact_ = constraint;
      }
    }

    bool TagMatcher::IsExactValue(std::string& value) const
    {
      if (kind_ == Kind_Exact)
      {
        value = exact_;
        return true;
      }
      return false;
    }

    bool TagMatcher::Matches(const std::string& value) const
    {
      switch (kind_)
      {
        case Kind_Universal:
          return true;
        case Kind_Exact:
          return value == exact_;
        case Kind_Wildcard:
          return MatchWildcard(pattern_, FoldCase(value));
        // Only as many characters of the value as the bound has are compared, so an upper bound of
        // "202401" still admits "20240115". An empty value is in no range.
        case Kind_Range:
          // Dates are yyyyMMdd texts: their order is the order of the days.
          return !value.empty() &&
                 (lower_.empty() || value.compare(0, lower_.size(), lower_) >= 0) &&
                 (upper_.empty() || value.compare(0, upper_.size(), upper_) <= 0);
        default:
          for (const auto& alternative : alternatives_)
          {
            if (alternative->Matches(value))
            {
              return true;
            }
          }
          return false;
      }
    }
  }
}
