/*
 * Turns the offset returned by a shared searcher into a pair of pointers into the caller's text. A
 * search must succeed before the match can be read, and a later failed search withdraws it.
 */
#include "CStringMatcher.h"

#include "MorvaneException.h"

namespace Morvane
{
  CStringMatcher::CStringMatcher(const std::string& pattern) :
    searcher_(std::make_shared<const StringSearcher>(pattern)),
    valid_(false),
    matchBegin_(nullptr),
    matchEnd_(nullptr)
  {
  }

  bool CStringMatcher::Apply(const char* begin, const char* end)
  {
    // Thrown before valid_ is touched, so an earlier match stays readable.
    if (end < begin)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    const std::ptrdiff_t offset = searcher_->Find(begin, end);
    valid_ = (offset >= 0);
    if (valid_)
    {
      matchBegin_ = begin + offset;
      // One past the last matched character: offset 3 and a pattern of 4 give begin + 7.
      matchEnd_ = matchBegin_ + GetPattern().size();
    }
    return valid_;
  }

  bool CStringMatcher::Apply(const std::string& text)
  {
    return Apply(text.data(), text.data() + text.size());
  }

  const char* CStringMatcher::GetMatchBegin() const
  {
    if (!valid_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return matchBegin_;
  }

  const char* CStringMatcher::GetMatchEnd() const
  {
    if (!valid_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return matchEnd_;
  }
}
