/*
 * Turns text owned by the host into a std::string or JSON value and hands it back to the host for
 * release. Both JSON forms share ParseHostText, which tells a missing string from malformed text
 * by the error code it throws.
 */
#include "MorvaneString.h"

#include "JsonText.h"
#include "PluginContext.h"

#include <MorvaneException.h>

#include <cstring>

namespace MorvanePlugins
{
  namespace
  {
    void ParseHostText(Json::Value& target, const char* text, bool collectComments)
    {
      // Must come before strlen, which is undefined on null. An empty but non-null string passes
      // this test and is left to the parser.
      if (text == nullptr)
      {
        LogError("Cannot convert an empty memory buffer to JSON");
        throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
      }

      if (!ReadJsonInternal(target, text, strlen(text), collectComments))
      {
        LogError("Cannot convert some memory buffer to JSON");
        throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat);
      }
    }
  }


  MorvaneString::~MorvaneString()
  {
    // A destructor cannot report the missing context; without one the string cannot go back.
    if (str_ != nullptr && HasGlobalContext())
    {
      GetGlobalContext()->Free(str_);
    }
  }


  void MorvaneString::Assign(char* str)
  {
    // If Clear throws, the new pointer has not been adopted and still belongs to the caller.
    Clear();
    str_ = str;
  }


  void MorvaneString::Clear()
  {
    if (str_ != nullptr)
    {
      GetGlobalContext()->Free(str_);
      // Without this reset the destructor would free the same string again.
      str_ = nullptr;
    }
  }


  void MorvaneString::ToString(std::string& target) const
  {
    if (str_ == nullptr)
    {
      target.clear();
    }
    else
    {
      target.assign(str_);
    }
  }


  void MorvaneString::ToJson(Json::Value& target) const
  {
    ParseHostText(target, str_, true);
  }


  void MorvaneString::ToJsonWithoutComments(Json::Value& target) const
  {
    ParseHostText(target, str_, false);
  }
}
