/*
 * Decides whether the host is recent enough for the plugin. The check on the running host feeds
 * its version text to the general comparison, and logging a refusal is a separate step left to the
 * caller.
 */
#include "VersionCheck.h"

#include "PluginContext.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace MorvanePlugins
{
  bool CheckMinimalVersion(const char* version, uint32_t major, uint32_t minor, uint32_t revision)
  {
    if (version == nullptr)
    {
      return false;
    }
    if (strcmp(version, "mainline") == 0)
    {
      return true;
    }

    int hostMajor, hostMinor, hostRevision;
    // The width of 4 keeps each number well within an int. "1.12" fails this pattern, matches the
    // next one and is treated as 1.12.0.
    if (sscanf(version, "%4d.%4d.%4d", &hostMajor, &hostMinor, &hostRevision) != 3)
    {
      // The two-number pattern does not assign the revision, so it needs a value first.
      hostRevision = 0;
      if (sscanf(version, "%4d.%4d", &hostMajor, &hostMinor) != 2)
      {
        return false;
      }
    }

    // %4d accepts a minus sign, so "1.-2.3" parses and has to be refused here.
    if (hostMajor < 0 || hostMinor < 0 || hostRevision < 0)
    {
      return false;
    }

    // Compare as 64-bit values: a required number above INT32_MAX must not wrap.
    const int64_t hostParts[] = {hostMajor, hostMinor, hostRevision};
    const int64_t requiredParts[] = {major, minor, revision};
    // The first difference decides. Host 1.9.7 against required 1.10.0 stops at 9 < 10 and fails
    // without looking at the revision. When both parts are equal, the revision is compared with
    // >=, so an identical version passes.
    for (int i = 0; i < 2; i++)
    {
      if (hostParts[i] != requiredParts[i])
      {
        return hostParts[i] > requiredParts[i];
      }
    }
    return hostParts[2] >= requiredParts[2];
  }


  bool CheckMinimalMorvaneVersion(uint32_t major, uint32_t minor, uint32_t revision)
  {
    if (!HasGlobalContext())
    {
      return false;
    }
    return CheckMinimalVersion(GetGlobalContext()->morvaneVersion, major, minor, revision);
  }


  void ReportMinimalMorvaneVersion(uint32_t major, uint32_t minor, uint32_t revision)
  {
    const MorvanePluginContext* context = GetGlobalContext();
    // Appending a null pointer to a std::string is undefined, so a missing version is shown as
    // empty text.
    const char* version = (context->morvaneVersion == nullptr ? "" : context->morvaneVersion);

    LogError(std::string("Your version of the Morvane core (") + version +
             ") is too old to run this plugin (version " + std::to_string(major) + "." +
             std::to_string(minor) + "." + std::to_string(revision) + " is required)");
  }
}
