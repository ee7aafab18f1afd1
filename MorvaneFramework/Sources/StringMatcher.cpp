#include "StringMatcher.h"

#include "MorvaneException.h"

namespace Morvane
{
  StringMatcher::StringMatcher(const std::string& pattern) :
    searcher_(std::make_shared<const StringSearcher>(pattern)),
    valid_(false)
  {
  }

  bool StringMatcher::Apply(Iterator begin, Iterator end)
  {
    // An empty range is never dereferenced: its iterators may well be a string's end.
    const char* first = (begin == end ? nullptr : &*begin);
    const std::ptrdiff_t offset =
      (first == nullptr ? -1 : searcher_->Find(first, first + (end - begin)));
    valid_ = (offset >= 0);
    if (valid_)
    {
      matchBegin_ = begin + offset;
      matchEnd_ = matchBegin_ + static_cast<std::ptrdiff_t>(GetPattern().size());
    }
    return valid_;
  }

  bool StringMatcher::Apply(const std::string& text)
  {
    return Apply(text.begin(), text.end());
  }

  StringMatcher::Iterator StringMatcher::GetMatchBegin() const
  {
    if (!valid_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return matchBegin_;
  }

  StringMatcher::Iterator StringMatcher::GetMatchEnd() const
  {
    if (!valid_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return matchEnd_;
  }

  const char* StringMatcher::GetPointerBegin() const
  {
    const Iterator begin = GetMatchBegin();
    return &*begin;
  }

  const char* StringMatcher::GetPointerEnd() const
  {
    // The match may end at the string's end, which has no element to dereference.
    return GetPointerBegin() + GetPattern().size();
  }
}
