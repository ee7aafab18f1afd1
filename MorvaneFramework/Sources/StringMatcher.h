#pragma once

#include "StringSearcher.h"

#include <string>

namespace Morvane
{
  // CStringMatcher over string iterators: the same search, the match given as iterators or as
  // character pointers. The iterator form does not check that the range is in order.
  class StringMatcher
  {
  public:
    typedef std::string::const_iterator Iterator;

  private:
    SharedStringSearcher searcher_;
    bool valid_;
    Iterator matchBegin_;
    Iterator matchEnd_;

  public:
    explicit StringMatcher(const std::string& pattern);

    const std::string& GetPattern() const { return searcher_->GetPattern(); }

    bool IsValid() const { return valid_; }

    // Both iterators must belong to the same string, begin not after end.
    bool Apply(Iterator begin, Iterator end);

    bool Apply(const std::string& text);

    // Without a valid match: ErrorCode_BadSequenceOfCalls.
    Iterator GetMatchBegin() const;
    Iterator GetMatchEnd() const;
    const char* GetPointerBegin() const;
    const char* GetPointerEnd() const;
  };
}
