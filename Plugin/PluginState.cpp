/*
 * Holds the process-wide settings and the one value that changes while requests are served. The
 * settings are plain globals without a lock, whereas the sibling state is an immutable object
 * behind a shared pointer: a writer builds a new one and swaps the pointer under a mutex, and
 * readers copy the pointer under the same mutex.
 */
#include "PluginState.h"

#include "PreparedPages.h"

#include <MorvanePluginCppWrapper.h>

#include <mutex>

namespace Lumora
{
  std::unique_ptr<MorvanePlugins::MorvaneConfiguration> morvaneFullConfiguration_;
  Json::Value pluginJsonConfiguration_;
  std::string lmaBaseUrl_;
  bool openInOhifV3IsExplicitelyDisabled = false;
  std::string customCssPath_;
  std::string theme_ = "light";
  std::string customLogoPath_;
  std::string customLogoUrl_;
  std::string customFavIconPath_;
  std::string customTitle_;

  namespace
  {
    std::mutex siblingStateMutex_;

    std::shared_ptr<const SiblingState>& PublishedSiblingState()
    {
      // Built on first use, so readers find an empty state rather than null before anything is
      // published. The returned reference may be used only with the mutex held.
      static std::shared_ptr<const SiblingState> state = std::make_shared<const SiblingState>();
      return state;
    }
  }

  std::shared_ptr<const SiblingState> ReadSiblingState()
  {
    std::lock_guard<std::mutex> lock(siblingStateMutex_);
    return PublishedSiblingState();
  }

  void PublishSiblingState(Json::Value pluginsConfiguration, bool hasUserProfile)
  {
    // Filled before the lock is taken, so readers wait only for the pointer swap.
    auto state = std::make_shared<SiblingState>();
    state->pluginsConfiguration_ = std::move(pluginsConfiguration);
    state->hasUserProfile_ = hasUserProfile;

    std::shared_ptr<const SiblingState> previous;
    {
      std::lock_guard<std::mutex> lock(siblingStateMutex_);
      previous = std::move(PublishedSiblingState());
      PublishedSiblingState() = std::move(state);
    }
    // The previous value, if no reader holds it any more, is destroyed here, outside the lock.
  }

  void ResetPluginState()
  {
    morvaneFullConfiguration_.reset();
    pluginJsonConfiguration_ = Json::Value();
    lmaBaseUrl_.clear();
    openInOhifV3IsExplicitelyDisabled = false;
    customCssPath_.clear();
    // Must repeat the initial value above, unlike the texts that start empty.
    theme_ = "light";
    customLogoPath_.clear();
    customLogoUrl_.clear();
    customFavIconPath_.clear();
    customTitle_.clear();
    PublishSiblingState(Json::Value(), false);
    ForgetPreparedPages();
  }
}
