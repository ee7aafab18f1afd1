// A C string allocated by the host, or null.

#pragma once

#include <json/value.h>

#include <string>

namespace MorvanePlugins
{
  // Owns one string allocated by the host and returns it through the host's release function
  // when cleared, reassigned or destroyed. Releasing needs the global context: Clear and Assign
  // throw ErrorCode_BadSequenceOfCalls without one while a string is held. Not thread-safe; move
  // it between threads, don't share it.
  class MorvaneString
  {
  private:
    char* str_;

  public:
    MorvaneString() : str_(nullptr) {}
    ~MorvaneString();

    MorvaneString(const MorvaneString&) = delete;
    MorvaneString& operator=(const MorvaneString&) = delete;

    // Releases the current string, then takes ownership of the pointer (null leaves it empty).
    void Assign(char* str);

    void Clear();

    const char* GetContent() const { return str_; }

    // Copies the text; a null string empties the target.
    void ToString(std::string& target) const;

    // Parse with comments collected, or not. A null string logs "Cannot convert an empty memory
    // buffer to JSON" and throws ErrorCode_InternalError; invalid JSON logs the reader's line,
    // then "Cannot convert some memory buffer to JSON", and throws ErrorCode_BadFileFormat.
    void ToJson(Json::Value& target) const;
    void ToJsonWithoutComments(Json::Value& target) const;
  };
}
