#include "AssetRoutes.h"

#include "PluginState.h"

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

    const char* const kCustomCssSeparator = "\n/* Appending the custom CSS */\n";

    // The administrator's files may change at any time, so their answers carry an entity tag of
    // their bytes and make the browser revalidate.
    void AnswerRevalidated(MorvanePluginRestOutput* output, const std::string& body,
                           const char* mimeType)
    {
      MorvanePlugins::SetAnswerHeader(output, "ETag",
                                      "\"" + MorvanePlugins::ComputeSha1(body) + "\"");
      MorvanePlugins::SetAnswerHeader(output, "Cache-Control", "no-cache");
      MorvanePlugins::AnswerBuffer(output, body.data(), body.size(), mimeType);
    }
  }

  void ServeEmbeddedFile(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         Morvane::EmbeddedResources::FileResourceId resource,
                         Morvane::MimeType mime)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    const char* mimeType = Morvane::EnumerationToString(mime);

    if (resource == Morvane::EmbeddedResources::INDEX_PAGE && theme_ != "light")
    {
      std::string page;
      Morvane::EmbeddedResources::GetFileResource(page, resource);
      boost::replace_all(page, kLightThemeAttribute, "data-bs-theme=\"" + theme_ + "\"");
      MorvanePlugins::AnswerBuffer(output, page.data(), page.size(), mimeType);
    }
    else
    {
      // Unchanged bytes go to the host straight from the library's read-only data.
      MorvanePlugins::AnswerBuffer(
        output, Morvane::EmbeddedResources::GetFileResourceBuffer(resource),
        Morvane::EmbeddedResources::GetFileResourceSize(resource), mimeType);
    }
  }

  void ServeEmbeddedFolder(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                           Morvane::EmbeddedResources::DirectoryResourceId directory)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    if (request->groupsCount < 1 || request->groups[0] == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InexistentItem);
    }

    const std::string key = std::string("/") + request->groups[0];
    const char* mimeType =
      Morvane::EnumerationToString(Morvane::SystemToolbox::AutodetectMimeType(key));

    // Size first: an unknown name throws ErrorCode_InexistentItem, which the host answers as 404.
    const size_t size =
      Morvane::EmbeddedResources::GetDirectoryResourceSize(directory, key.c_str());
    MorvanePlugins::AnswerBuffer(
      output, Morvane::EmbeddedResources::GetDirectoryResourceBuffer(directory, key.c_str()), size,
      mimeType);
  }

  void ServeCustomFile(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                       CustomFilesPath which)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    const std::string path = (which == CustomFilesPath_Logo ? customLogoPath_ : customFavIconPath_);

    std::string content;
    Morvane::SystemToolbox::ReadFile(content, path);

    AnswerRevalidated(
      output, content,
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
      css += kCustomCssSeparator;
      css += custom;
    }

    AnswerRevalidated(output, css, Morvane::EnumerationToString(Morvane::MimeType_Css));
  }
}
