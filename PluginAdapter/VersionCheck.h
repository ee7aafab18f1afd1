// The host's version against the version of the plugin interface this extension needs.

#pragma once

#include <cstdint>

namespace MorvanePlugins
{
  // True when the version text names a version at least as recent as major.minor.revision.
  // "mainline" (a development build of the host) passes every check. Otherwise the text is read
  // as "%4d.%4d.%4d" (characters after the third number are ignored), else as "%4d.%4d" with
  // revision 0; anything else, and any negative number, fails.
  bool CheckMinimalVersion(const char* version, uint32_t major, uint32_t minor, uint32_t revision);

  // False without a context; otherwise CheckMinimalVersion on the host's version text.
  bool CheckMinimalMorvaneVersion(uint32_t major, uint32_t minor, uint32_t revision);

  // Logs the refusal line at error level; the caller decides what to do. Without a context:
  // ErrorCode_BadSequenceOfCalls, nothing logged.
  void ReportMinimalMorvaneVersion(uint32_t major, uint32_t minor, uint32_t revision);
}
