#pragma once

#include <string>

namespace EmbeddedResourcesGenerator
{
  // Body of a C++ string literal (without the quotes) holding exactly these bytes. Bytes outside
  // printable ASCII become three-digit octal escapes, which cannot swallow a following digit.
  std::string EscapeCppString(const std::string& bytes);

  // Body of an assembler string (without the quotes) holding exactly these bytes.
  std::string EscapeAssemblerString(const std::string& bytes);

  // A path as one word of a Makefile-style dependency file.
  std::string EscapeDepfilePath(const std::string& path);
}
