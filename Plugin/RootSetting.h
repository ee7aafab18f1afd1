#pragma once

#include <string>

namespace Lumora
{
  // The root URI goes into route patterns, a redirect target and a script run by the host's own
  // interface, so it is held to a narrow shape: it begins and ends with "/", and every component
  // between the slashes is non-empty and made only of letters, digits, "-", ".", "_" and "~".
  // A single "/" is accepted.
  bool IsValidRoot(const std::string& root);

  // Throws MorvaneException(ErrorCode_InternalError) after logging the refusal when the root is
  // not valid.
  void CheckRoot(const std::string& root);

  // The text as a regular expression that matches exactly that text.
  std::string EscapeForRegularExpression(const std::string& text);
}
