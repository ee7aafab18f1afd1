#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The constraint of a find query on one tag, compiled once:
    //   "" or "*"                  matches anything (and the query leaves the tag out);
    //   "A\B\C"                    any of the alternatives, each read by the rules below;
    //   "A-B", "A-", "-B"          on a date tag: an inclusive range of yyyyMMdd texts;
    //   text with "*" or "?"       wildcards ("*" any run, "?" one character), compared
    //                              without regard to case (ASCII, Latin-1, Greek, Cyrillic);
    //   anything else              the exact, case-sensitive value.
    // Immutable once built: share it between threads freely.
    class TagMatcher
    {
    public:
      TagMatcher(const std::string& keyword, const std::string& constraint);

      bool IsUniversal() const { return kind_ == Kind_Universal; }

      // True, with the value, when the constraint is one exact value (an index can serve it).
      bool IsExactValue(std::string& value) const;

      bool Matches(const std::string& value) const;

    private:
      enum Kind
      {
        Kind_Universal,
        Kind_Exact,
        Kind_Wildcard,
        Kind_Range,
        Kind_Alternatives
      };

      Kind kind_;
      std::string exact_;
      std::u32string pattern_;
      std::string lower_;
      std::string upper_;
      std::vector<std::unique_ptr<TagMatcher>> alternatives_;
    };

    // Decodes UTF-8 (invalid bytes are taken one by one as Latin-1) and folds case.
    std::u32string FoldCase(const std::string& utf8);
  }
}
