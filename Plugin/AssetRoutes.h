#pragma once

#include <EmbeddedResources.h>
#include <MimeType.h>
#include <MorvaneCPlugin.h>

namespace Lumora
{
  // Which administrator file ServeCustomFile answers.
  enum CustomFilesPath
  {
    CustomFilesPath_Logo = 0,    // customLogoPath_
    CustomFilesPath_FavIcon = 1  // customFavIconPath_
  };

  // Route handlers with the host's REST callback signature, registered through the adapter's
  // exception barrier. They accept GET only and answer any other method with the host's
  // method-not-allowed answer naming "GET". Any number of them may run at once on the host's
  // HTTP threads: they read settings written before the routes existed and share nothing else.
  // Failures travel as MorvaneException: an unknown asset is ErrorCode_InexistentItem, a custom
  // file that is no longer a regular file ErrorCode_NotARegularFile.
  //
  // Caching: an asset whose name carries the build's content hash may be kept for a year
  // (HttpCaching.h); every other answer carries "no-cache" and an entity tag of its bytes, and a
  // GET whose If-None-Match names the current tag gets a bare 304.

  // One compiled-in file with a fixed content type; the entry page carries the theme. Its bytes
  // and entity tag are prepared at the first request and reused (PreparedPages.h).
  void ServeEmbeddedFile(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         Morvane::EmbeddedResources::FileResourceId resource,
                         Morvane::MimeType mime);

  // One file of a compiled-in directory, named by the route's first capture group.
  void ServeEmbeddedFolder(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                           Morvane::EmbeddedResources::DirectoryResourceId directory);

  // The administrator's logo or favicon, read from disk at every request.
  void ServeCustomFile(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                       CustomFilesPath which);

  // The theme style sheet followed by the administrator's style sheet, if any.
  void ServeCustomCss(MorvanePluginRestOutput* output, const char* url,
                      const MorvanePluginHttpRequest* request);

  // The instances that the route table registers.
  template <Morvane::EmbeddedResources::FileResourceId Resource, Morvane::MimeType Mime>
  void ServeEmbeddedFile(MorvanePluginRestOutput* output, const char* /* url */,
                         const MorvanePluginHttpRequest* request)
  {
    ServeEmbeddedFile(output, request, Resource, Mime);
  }

  template <Morvane::EmbeddedResources::DirectoryResourceId Directory>
  void ServeEmbeddedFolder(MorvanePluginRestOutput* output, const char* /* url */,
                           const MorvanePluginHttpRequest* request)
  {
    ServeEmbeddedFolder(output, request, Directory);
  }

  template <CustomFilesPath Which>
  void ServeCustomFile(MorvanePluginRestOutput* output, const char* /* url */,
                       const MorvanePluginHttpRequest* request)
  {
    ServeCustomFile(output, request, Which);
  }
}
