#pragma once

#include "PluginState.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Lumora
{
  // The configuration answer of a host without user profiles is the same for every caller: it
  // depends on the published sibling state and on settings fixed before the routes exist. It is
  // therefore written once per published state and the text reused until the next state is
  // published. Answers narrowed by a user's profile never come here. Any thread.
  class ConfigurationAnswerCache
  {
  public:
    // The text for this state: the stored one when it was written for this very state (the same
    // published value, not an equal one), otherwise write() called outside the lock and kept.
    std::shared_ptr<const std::string> Get(const std::shared_ptr<const SiblingState>& state,
                                           const std::function<std::string()>& write);

  private:
    std::mutex mutex_;
    // Held, so that no later state can be allocated at the same address while it is the key.
    std::shared_ptr<const SiblingState> state_;
    std::shared_ptr<const std::string> text_;
  };
}
