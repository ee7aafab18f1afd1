#pragma once

#include <json/value.h>

#include <memory>
#include <string>

namespace MorvanePlugins
{
  class MorvaneConfiguration;
}

namespace Lumora
{
  // The process-wide settings of the extension.
  //
  // Written only on the host's loading thread, by ReadConfiguration and MorvanePluginInitialize,
  // before the first route is registered; request handlers only read them afterwards, so they
  // need no lock.
  extern std::unique_ptr<MorvanePlugins::MorvaneConfiguration> morvaneFullConfiguration_;
  extern Json::Value pluginJsonConfiguration_;
  extern std::string lmaBaseUrl_;
  extern bool openInOhifV3IsExplicitelyDisabled;
  extern std::string customCssPath_;
  extern std::string theme_;
  extern std::string customLogoPath_;
  extern std::string customLogoUrl_;
  extern std::string customFavIconPath_;
  extern std::string customTitle_;

  // What the change callback learns once the host has started. The two members are published
  // together as one immutable value, so a concurrent reader sees either the old pair or the new
  // one, never a mix.
  struct SiblingState
  {
    Json::Value pluginsConfiguration_;  // null until the host has started
    bool hasUserProfile_ = false;
  };

  // Never null; any thread. The value stays valid for as long as the caller holds it.
  std::shared_ptr<const SiblingState> ReadSiblingState();

  // Replaces the published value whole; any thread.
  void PublishSiblingState(Json::Value pluginsConfiguration, bool hasUserProfile);

  // Puts every setting back to its value at library load and forgets the pages prepared with
  // them (PreparedPages.h). For tests, which initialize the extension many times in one
  // process; never called while the host may call a handler.
  void ResetPluginState();
}
