#include "ConfigurationAnswerCache.h"

namespace Lumora
{
  std::shared_ptr<const std::string> ConfigurationAnswerCache::Get(
    const std::shared_ptr<const SiblingState>& state, const std::function<std::string()>& write)
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (text_ && state_ == state)
      {
        return text_;
      }
    }

    // Two threads may both write the text of a new state; they write the same bytes, and the
    // later store wins. Writing under the lock would hold every caller behind one writer.
    auto text = std::make_shared<const std::string>(write());

    std::shared_ptr<const SiblingState> previous;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      previous = std::move(state_);
      state_ = state;
      text_ = text;
    }
    return text;
  }

}
