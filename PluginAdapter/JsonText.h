// The fixed JSON reading and writing settings used everywhere in the extension.

#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace MorvanePlugins
{
  // Parses the bytes from data to data + size with the library's default reader settings.
  // Comments are accepted either way; collectComments decides whether they are attached to the
  // parsed values. On failure logs "Cannot parse JSON: " and the reader's text, and returns false
  // (the target's content is then unspecified).
  bool ReadJsonInternal(Json::Value& target, const void* data, size_t size, bool collectComments);

  bool ReadJson(Json::Value& target, const std::string& text);
  bool ReadJson(Json::Value& target, const void* data, size_t size);
  bool ReadJsonWithoutComments(Json::Value& target, const std::string& text);
  bool ReadJsonWithoutComments(Json::Value& target, const void* data, size_t size);

  // Compact text on one line, without the comments a value may carry (a line comment cannot
  // end on one line), so that it is always JSON again.
  void WriteFastJson(std::string& target, const Json::Value& source);

  // The library's indented layout, three spaces per level.
  void WriteStyledJson(std::string& target, const Json::Value& source);
}
