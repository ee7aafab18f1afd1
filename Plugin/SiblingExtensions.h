#pragma once

#include <json/value.h>

#include <string>

namespace Lumora
{
  // Describes the other extensions loaded in the host: one member per identifier that the
  // host's "/plugins" lists (except "explorer.js"), holding the host's description of it, its
  // "RootUri" made relative to this extension's root, and "Enabled" decided from the extension's
  // section of the host's configuration for the extensions this library knows. Null when the
  // host lists nothing.
  //
  // `hasUserProfile` is set only when the access-control extension is loaded; otherwise it keeps
  // the caller's value. Reads morvaneFullConfiguration_ and lmaBaseUrl_; calls the host's REST
  // API, so it needs the adapter's global context. Throws MorvaneException when the host fails
  // otherwise than by "no such resource", or when a sibling's option has the wrong type.
  Json::Value GetPluginsConfiguration(bool& hasUserProfile);

  // The host's description of one extension ("/plugins/" + identifier), null when it has none.
  Json::Value GetPluginInfo(const std::string& identifier);

  // Copies the host configuration's section into `target` when it is an object; otherwise
  // leaves `target` unchanged and answers false.
  bool GetPluginConfiguration(Json::Value& target, const std::string& section);

  // The boolean option of a section, or `defaultValue` when the section or the option is
  // missing. An option of another type is logged and thrown as ErrorCode_BadFileFormat.
  bool IsPluginEnabledInConfiguration(const std::string& section, const std::string& key,
                                      bool defaultValue);

  // "../" once per path component of the root: "" for "/", "../" for "/ui/".
  std::string GetRelativePrefix(const std::string& root);
}
