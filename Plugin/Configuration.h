#pragma once

#include <json/value.h>

namespace Lumora
{
  // Reads the host's whole configuration and the compiled-in defaults, merges the administrator's
  // section "Lumora" over the defaults and fills the settings of PluginState.h. Loading thread
  // only, before any route exists. Throws MorvaneException (ErrorCode_InexistentFile) when a
  // custom file names nothing on disk; the checks run in the order style sheet, logo, favicon and
  // the first failure leaves the later settings unapplied. A deprecated flag that is not a
  // boolean makes the JSON library throw its own error.
  void ReadConfiguration();

  // Merges the object `source` into the object `target`, member by member at any depth; arrays,
  // scalars and nulls of the source replace the target's value whole. Does nothing unless both
  // are objects.
  void MergeJson(Json::Value& target, const Json::Value& source);
}
