#pragma once

#include "StringSearcher.h"

#include <string>

namespace Morvane
{
  // Finds the first occurrence of a fixed pattern in ranges of characters, remembering where the
  // last search matched. The searcher is built once and shared by copies; a copy has its own
  // match. Not thread-safe: one object per thread (copies are cheap).
  class CStringMatcher
  {
  private:
    SharedStringSearcher searcher_;
    bool valid_;
    const char* matchBegin_;
    const char* matchEnd_;

  public:
    explicit CStringMatcher(const std::string& pattern);

    const std::string& GetPattern() const { return searcher_->GetPattern(); }

    // Whether the last search found the pattern.
    bool IsValid() const { return valid_; }

    // True when the pattern occurs in [begin, end); the match is then the first occurrence. An
    // empty range never matches. end before begin throws ErrorCode_ParameterOutOfRange.
    bool Apply(const char* begin, const char* end);

    // The whole string; the match points into it, so it must outlive the use of the match.
    bool Apply(const std::string& text);

    // Without a valid match: ErrorCode_BadSequenceOfCalls.
    const char* GetMatchBegin() const;
    const char* GetMatchEnd() const;
  };
}
