#pragma once

#include <EmbeddedResources.h>

#include <functional>
#include <memory>
#include <string>

namespace Lumora
{
  // A compiled-in page or icon as it is answered: its bytes (the entry page with the theme's
  // attribute) and their entity tag.
  struct PreparedPage
  {
    std::string content;
    std::string entityTag;
  };

  // The prepared page of a resource: the one kept, or prepare()'s, kept for the next requests.
  // A page depends only on the library's own files and on settings written before the routes
  // exist, so it is prepared once per initialization instead of copied, themed and digested at
  // every request. prepare() runs outside the lock; when two requests prepare the same page at
  // once, the first kept wins. Any thread.
  std::shared_ptr<const PreparedPage> GetPreparedPage(
    Morvane::EmbeddedResources::FileResourceId resource,
    const std::function<PreparedPage()>& prepare);

  // Forgets every prepared page; with the other settings, by ResetPluginState.
  void ForgetPreparedPages();
}
