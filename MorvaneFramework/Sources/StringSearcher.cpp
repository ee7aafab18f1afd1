/*
 * Turns memmem's pointer into an offset, testing for an empty range first because an empty pattern
 * would otherwise match there.
 */
#include "StringSearcher.h"

#include <string.h>

namespace Morvane
{
  std::ptrdiff_t StringSearcher::Find(const char* begin, const char* end) const
  {
    if (begin == end)
    {
      return -1;
    }
    const void* found =
      memmem(begin, static_cast<size_t>(end - begin), pattern_.data(), pattern_.size());
    if (found == nullptr)
    {
      return -1;
    }
    return static_cast<const char*>(found) - begin;
  }
}
