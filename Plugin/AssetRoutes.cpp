/*
 * Serves the static side of the interface: compiled-in files and folders, the administrator's logo
 * and favicon, and the style sheet built from two parts. Each handler refuses methods other than
 * GET, gathers the bytes, then hands them to AnswerRevalidated or, for names carrying a content
 * hash, to AnswerImmutable. ServeEmbeddedFile keeps its result between requests, while the other
 * handlers fetch theirs anew. The theme and the custom paths are read without a lock, so they must
 * be settled before the first request.
 */
#include "AssetRoutes.h"

#include "HttpCaching.h"
#include "PluginState.h"
#include "PreparedPages.h"

#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>
#include <SystemToolbox.h>

#include <boost/algorithm/string/replace.hpp>

#include <string>

namespace Lumora
{
  namespace
  {
    // The entry page carries this exact text on its root element; the dark theme rewrites it.
    const char* const kLightThemeAttribute = "data-bs-theme=\"light\"";

    // The leading line break keeps this apart from a default sheet that does not end with one.
    const char* const kCustomCssSeparator = "\n/* Appending the custom CSS */\n";
  }

  void ServeEmbeddedFile(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         Morvane::EmbeddedResources::FileResourceId resource,
                         Morvane::MimeType mime)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      // The refusal has already been answered, so nothing more may be written to this output.
      return;
    }

    // The pages and the icon keep their address from one build to the next: they are
    // revalidated, and their digest is of the bytes as answered (the theme included).
    const std::shared_ptr<const PreparedPage> page = GetPreparedPage(resource, [resource] {
      // Runs when the page is not prepared yet. The page is kept under the resource alone, so a
      // theme changed afterwards would not show.
      PreparedPage prepared;
      Morvane::EmbeddedResources::GetFileResource(prepared.content, resource);
      // With "dark", data-bs-theme="light" becomes data-bs-theme="dark". If the page spelled the
      // attribute differently, nothing would be replaced and no error raised.
      if (resource == Morvane::EmbeddedResources::INDEX_PAGE && theme_ != "light")
      {
        boost::replace_all(prepared.content, kLightThemeAttribute,
                           "data-bs-theme=\"" + theme_ + "\"");
      }
      prepared.entityTag = ComputeEntityTag(prepared.content);
      return prepared;
    });
    AnswerRevalidated(output, request, page->content, page->entityTag,
                      Morvane::EnumerationToString(mime));
  }

  void ServeEmbeddedFolder(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                           Morvane::EmbeddedResources::DirectoryResourceId directory)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    // The count is tested first because groups[0] exists only when the route captured something.
    if (request->groupsCount < 1 || request->groups[0] == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InexistentItem);
    }

    // Directory entries are looked up with a leading slash: the group "js/app.js" becomes
    // "/js/app.js".
    const std::string key = std::string("/") + request->groups[0];
    const char* mimeType =
      Morvane::EnumerationToString(Morvane::SystemToolbox::AutodetectMimeType(key));

    // Size first: an unknown name throws ErrorCode_InexistentItem, which the host answers as 404.
    const size_t size =
      Morvane::EmbeddedResources::GetDirectoryResourceSize(directory, key.c_str());
    const void* data =
      Morvane::EmbeddedResources::GetDirectoryResourceBuffer(directory, key.c_str());
    std::string contentHash;
    if (ExtractContentHash(contentHash, key))
    {
      // Unchanged bytes go to the host straight from the library's read-only data.
      AnswerImmutable(output, request, contentHash, data, size, mimeType);
    }
    else
    {
      // The explicit size keeps zero bytes inside binary files, where a plain C string would stop.
      AnswerRevalidated(output, request, std::string(static_cast<const char*>(data), size),
                        mimeType);
    }
  }

  void ServeCustomFile(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                       CustomFilesPath which)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    const std::string path = (which == CustomFilesPath_Logo ? customLogoPath_ : customFavIconPath_);

    // The file was checked at loading but may have gone since. ReadFile then throws before
    // anything is answered.
    std::string content;
    Morvane::SystemToolbox::ReadFile(content, path);

    AnswerRevalidated(
      output, request, content,
      Morvane::EnumerationToString(Morvane::SystemToolbox::AutodetectMimeType(path)));
  }

  void ServeCustomCss(MorvanePluginRestOutput* output, const char* /* url */,
                      const MorvanePluginHttpRequest* request)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    std::string css;
    Morvane::EmbeddedResources::GetFileResource(
      css, theme_ == "dark" ? Morvane::EmbeddedResources::DEFAULT_CSS_DARK
                            : Morvane::EmbeddedResources::DEFAULT_CSS_LIGHT);

    if (!customCssPath_.empty())
    {
      std::string custom;
      Morvane::SystemToolbox::ReadFile(custom, customCssPath_);
      // The administrator's rules come last, so they win over default rules of equal specificity.
      css += kCustomCssSeparator;
      css += custom;
    }

    AnswerRevalidated(output, request, css, Morvane::EnumerationToString(Morvane::MimeType_Css));
  }
}
