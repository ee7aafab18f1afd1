#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Morvane
{
  // A Boyer-Moore searcher together with the pattern it points into, so that matchers can copy
  // it by sharing one immutable instance: the searcher keeps iterators into its pattern, which
  // must therefore never move. Shared by CStringMatcher and StringMatcher.
  class StringSearcher
  {
  private:
    const std::string pattern_;
    const std::boyer_moore_searcher<const char*> searcher_;

  public:
    explicit StringSearcher(const std::string& pattern);

    StringSearcher(const StringSearcher&) = delete;
    StringSearcher& operator=(const StringSearcher&) = delete;

    const std::string& GetPattern() const { return pattern_; }

    // The offset of the first occurrence in [begin, end), or -1. An empty range never matches;
    // an empty pattern matches at the start of any other range.
    std::ptrdiff_t Find(const char* begin, const char* end) const;
  };

  typedef std::shared_ptr<const StringSearcher> SharedStringSearcher;
}
