#pragma once

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <list>
#include <string>

namespace Lumora
{
  // Route handlers of "api/configuration" and "api/pre-login-configuration", with the host's
  // REST callback signature. GET only; any thread, several at once. They read the settings of
  // PluginState.h. Without user profiles the configuration answer is the same for everyone and
  // is written once per published sibling state (ConfigurationAnswerCache.h); with them, each
  // request builds its caller's own answer, which is never kept.
  //
  // With a user profile, GetLMAConfiguration asks the access-control extension, through the
  // host's REST API and with the browser's own request headers, for the roles document and the
  // user's profile, and narrows the options to the user's permissions. A profile without a list
  // of permissions fails the request with ErrorCode_BadFileFormat; a roles route that is absent,
  // or that refuses this user (401, 403), only skips the roles steps.
  void GetLMAConfiguration(MorvanePluginRestOutput* output, const char* url,
                           const MorvanePluginHttpRequest* request);
  void GetLMAPreLoginConfiguration(MorvanePluginRestOutput* output, const char* url,
                                   const MorvanePluginHttpRequest* request);

  // A copy of the settings' "Keycloak" object when its "Enable" reads as true, otherwise null.
  Json::Value GetKeycloakConfiguration();

  // option = (the user has one of the "|"-separated alternatives of `required`) AND option.
  // Permissions can only switch an option off; a missing option reads as false.
  void UpdateUiOptions(Json::Value& option, const std::list<std::string>& permissions,
                       const std::string& required);

  // Applies the permission table, in its order, to the answer's "UiOptions".
  void ApplyPermissionTable(Json::Value& uiOptions, const std::list<std::string>& permissions);
}
