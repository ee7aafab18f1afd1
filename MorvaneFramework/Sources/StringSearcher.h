#pragma once

#include <memory>
#include <string>

namespace Morvane
{
  // The pattern of CStringMatcher and StringMatcher, held once and shared by their copies. The
  // search is the C library's memmem, which is vectorised here: on multipart bodies it runs more
  // than twice as fast as the standard library's Boyer-Moore searcher, and the multipart reader
  // spends most of its time searching.
  class StringSearcher
  {
  private:
    const std::string pattern_;

  public:
    explicit StringSearcher(const std::string& pattern) : pattern_(pattern) {}

    StringSearcher(const StringSearcher&) = delete;
    StringSearcher& operator=(const StringSearcher&) = delete;

    const std::string& GetPattern() const { return pattern_; }

    // The offset of the first occurrence in [begin, end), or -1. An empty range never matches;
    // an empty pattern matches at the start of any other range.
    std::ptrdiff_t Find(const char* begin, const char* end) const;
  };

  typedef std::shared_ptr<const StringSearcher> SharedStringSearcher;
}
