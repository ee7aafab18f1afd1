// The host's version text comes from the host: CheckMinimalVersion must answer, never crash,
// and agree with itself across the versions it is asked about.

#include "FuzzSupport.h"

#include "Toolbox.h"
#include "VersionCheck.h"

using LumoraFuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  const std::string version(reinterpret_cast<const char*>(data), size);  // cut at a NUL by c_str()

  const bool atLeastOld = MorvanePlugins::CheckMinimalVersion(version.c_str(), 1, 0, 0);
  const bool atLeastNeeded = MorvanePlugins::CheckMinimalVersion(version.c_str(), 1, 11, 0);
  const bool atLeastFuture = MorvanePlugins::CheckMinimalVersion(version.c_str(), 9999, 9999, 9999);
  // A version recent enough for a later release is recent enough for an earlier one.
  Require(!atLeastNeeded || atLeastOld, "1.11.0 passed but 1.0.0 did not");
  Require(!atLeastFuture || atLeastNeeded, "9999.9999.9999 passed but 1.11.0 did not");

  uint32_t major = 0, minor = 0, revision = 0;
  if (Morvane::Toolbox::ParseVersion(major, minor, revision, version.c_str()))
  {
    Require(major <= 9999 && minor <= 9999 && revision <= 9999,
            "a number of more than four digits");
    Require(Morvane::Toolbox::IsVersionAbove(version.c_str(), major, minor, revision),
            "a version is not at or above itself");
  }
  return 0;
}
