#pragma once

#include <MorvaneCPlugin.h>

#include <cstddef>
#include <string>

namespace Lumora
{
  // What the browser may keep of an answer. The application's build names its assets after a
  // hash of their content, so the bytes behind such a name never change and may be kept for a
  // year without asking again; everything else (entry pages, the theme style sheet, the
  // administrator's files) may change under its address and is revalidated against an entity tag.

  extern const char* const kImmutableCacheControl;  // "public, max-age=31536000, immutable"

  // For a file name of the form NAME-HASH.EXT as the build writes them, HASH being eight
  // characters of [A-Za-z0-9_-] (it may itself hold a "-"), NAME and EXT not empty: true, and
  // the target is HASH. A leading "/" is ignored; any other "/" makes the name not hashed.
  bool ExtractContentHash(std::string& target, const std::string& fileName);

  // The condition of an If-None-Match field value for a representation whose entity tag is
  // entityTag (quotes included): true when the value is "*" or lists that tag, weak tags
  // compared as strong ones (W/"x" matches "x"), as a GET is answered. A value that is not a
  // well-formed list of entity tags never matches, so the client gets the full answer.
  bool IfNoneMatchNamesTag(const std::string& fieldValue, const std::string& entityTag);

  // The request's If-None-Match, several fields of that name joined by ", "; false when the
  // request has none. Header names are compared without regard to case.
  bool GetIfNoneMatch(std::string& target, const MorvanePluginHttpRequest* request);

  // The entity tag of bytes that may change under their address: their quoted digest.
  std::string ComputeEntityTag(const std::string& body);

  // Sets "ETag" to the quoted digest of the bytes and "Cache-Control" to "no-cache", then
  // answers 304 without a body when the request's If-None-Match names that tag, or the bytes.
  void AnswerRevalidated(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         const std::string& body, const char* mimeType);

  // The same with the bytes' entity tag computed before (ComputeEntityTag).
  void AnswerRevalidated(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         const std::string& body, const std::string& entityTag,
                         const char* mimeType);

  // The same for a file whose name carries the content hash: "Cache-Control" is
  // kImmutableCacheControl and the entity tag is the quoted hash of the name, which changes
  // with the bytes as a digest would and costs nothing to compute.
  void AnswerImmutable(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                       const std::string& contentHash, const void* data, size_t size,
                       const char* mimeType);
}
