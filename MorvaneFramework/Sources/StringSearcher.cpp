#include "StringSearcher.h"

namespace Morvane
{
  StringSearcher::StringSearcher(const std::string& pattern) :
    pattern_(pattern),
    searcher_(pattern_.data(), pattern_.data() + pattern_.size())
  {
  }

  std::ptrdiff_t StringSearcher::Find(const char* begin, const char* end) const
  {
    if (begin == end)
    {
      return -1;
    }
    const char* found = searcher_(begin, end).first;
    if (found == end)
    {
      return -1;
    }
    return found - begin;
  }
}
