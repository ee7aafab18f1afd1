/*
 * Decides whether a client may go on using its copy of an answer, and answers accordingly. The
 * revalidated and the immutable path end in one helper that sets two caching headers, gathers
 * If-None-Match from the request and picks a bare 304 or the full bytes. They differ in where the
 * entity tag comes from, a digest of the body or the hash carried by the file name, and in how
 * long the browser may keep the bytes. A condition that can't be parsed falls back to the full
 * answer.
 */
#include "HttpCaching.h"

#include <MorvanePluginCppWrapper.h>

#include <cctype>

namespace Lumora
{
  const char* const kImmutableCacheControl = "public, max-age=31536000, immutable";

  namespace
  {
    const size_t kHashLength = 8;

    bool IsHashCharacter(char c)
    {
      // The cast matters: a negative char passed to isalnum is undefined behaviour.
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    }

    bool IsOptionalWhitespace(char c)
    {
      return c == ' ' || c == '\t';
    }

    // Characters allowed between the quotes of an entity tag: visible ASCII but the quote, and
    // any byte beyond ASCII.
    bool IsEntityTagCharacter(char c)
    {
      const unsigned char u = static_cast<unsigned char>(c);
      return u == 0x21 || (u >= 0x23 && u <= 0x7e) || u >= 0x80;
    }

    bool EqualsIgnoringCase(const char* a, const char* b)
    {
      for (; *a != '\0' && *b != '\0'; a++, b++)
      {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
        {
          return false;
        }
      }
      // Both texts must end together, otherwise "if-none" would equal "if-none-match".
      return *a == '\0' && *b == '\0';
    }
  }

  bool ExtractContentHash(std::string& target, const std::string& fileName)
  {
    target.clear();
    const size_t start = (!fileName.empty() && fileName[0] == '/') ? 1 : 0;
    const size_t dot = fileName.rfind('.');
    // The dot's index bounds the name's length: in "a-12345678.js" it is 10, exactly the minimum
    // of 0 + 1 + 1 + 8, while "-12345678.js" has it at 9 and is refused. This also keeps the
    // subtraction below from wrapping around.
    if (dot == std::string::npos || dot + 1 == fileName.size() ||
        dot < start + 1 + 1 + kHashLength)  // at least one character of NAME, "-", HASH
    {
      return false;
    }
    const size_t hash = dot - kHashLength;
    // The separator is looked for at its fixed place, not searched, because the hash may hold a
    // "-" too: "main-a-b-cdef.js" has its dot at 13, so the hash starts at 5 and is "a-b-cdef".
    if (fileName[hash - 1] != '-' || fileName.find('/', start) != std::string::npos)
    {
      return false;
    }
    for (size_t i = hash; i < dot; i++)
    {
      if (!IsHashCharacter(fileName[i]))
      {
        return false;
      }
    }
    target = fileName.substr(hash, kHashLength);
    return true;
  }

  // Scans the whole list even after a match, since a later syntax error makes the value match
  // nothing. For the tag "b" in quotes, the list "a", W/"b" matches at its second element, while
  // "b", x gives false at the x.
  bool IfNoneMatchNamesTag(const std::string& fieldValue, const std::string& entityTag)
  {
    size_t begin = 0;
    size_t end = fieldValue.size();
    while (begin < end && IsOptionalWhitespace(fieldValue[begin]))
    {
      begin++;
    }
    while (end > begin && IsOptionalWhitespace(fieldValue[end - 1]))
    {
      end--;
    }
    if (end - begin == 1 && fieldValue[begin] == '*')
    {
      return true;
    }

    // A comma-separated list, empty elements allowed, of [W/]"opaque" entity tags.
    bool named = false;
    bool sawTag = false;
    size_t i = begin;
    while (i < end)
    {
      const char c = fieldValue[i];
      if (c == ',' || IsOptionalWhitespace(c))
      {
        i++;
        continue;
      }
      if (c == 'W' && i + 1 < end && fieldValue[i + 1] == '/')
      {
        i += 2;
      }
      if (i >= end || fieldValue[i] != '"')
      {
        return false;
      }
      // The opening quote is part of the compared range because entityTag carries its quotes as
      // well; the W/ skipped above is not, which makes the comparison weak.
      const size_t opening = i++;
      while (i < end && IsEntityTagCharacter(fieldValue[i]))
      {
        i++;
      }
      if (i >= end || fieldValue[i] != '"')
      {
        return false;
      }
      i++;
      if (fieldValue.compare(opening, i - opening, entityTag) == 0)
      {
        named = true;
      }
      sawTag = true;

      // Between two tags only whitespace and a comma.
      while (i < end && IsOptionalWhitespace(fieldValue[i]))
      {
        i++;
      }
      // A comma is left in place for the outer loop to skip; two tags separated by a space alone
      // are malformed.
      if (i < end && fieldValue[i] != ',')
      {
        return false;
      }
    }
    return sawTag && named;
  }

  bool GetIfNoneMatch(std::string& target, const MorvanePluginHttpRequest* request)
  {
    target.clear();
    bool found = false;
    for (uint32_t i = 0; i < request->headersCount; i++)
    {
      if (request->headersKeys[i] != nullptr && request->headersValues[i] != nullptr &&
          EqualsIgnoringCase(request->headersKeys[i], "if-none-match"))
      {
        // A flag rather than a test for an empty target, so a first field with an empty value
        // still counts as found. The empty list element this leaves is accepted by the parser.
        if (found)
        {
          target += ", ";
        }
        target += request->headersValues[i];
        found = true;
      }
    }
    return found;
  }

  namespace
  {
    // The caching headers first, as the host wants them before the answer; then either the bare
    // 304 (the client's copy is current) or the bytes.
    void AnswerWithEntityTag(MorvanePluginRestOutput* output,
                             const MorvanePluginHttpRequest* request, const std::string& entityTag,
                             const char* cacheControl, const void* data, size_t size,
                             const char* mimeType)
    {
      // Set before the branch, so the 304 carries the same tag and lifetime as the full answer.
      MorvanePlugins::SetAnswerHeader(output, "ETag", entityTag);
      MorvanePlugins::SetAnswerHeader(output, "Cache-Control", cacheControl);

      std::string ifNoneMatch;
      if (GetIfNoneMatch(ifNoneMatch, request) && IfNoneMatchNamesTag(ifNoneMatch, entityTag))
      {
        MorvanePlugins::AnswerHttpError(output, 304);
      }
      else
      {
        MorvanePlugins::AnswerBuffer(output, data, size, mimeType);
      }
    }
  }

  std::string ComputeEntityTag(const std::string& body)
  {
    return "\"" + MorvanePlugins::ComputeSha1(body) + "\"";
  }

  void AnswerRevalidated(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         const std::string& body, const char* mimeType)
  {
    AnswerRevalidated(output, request, body, ComputeEntityTag(body), mimeType);
  }

  void AnswerRevalidated(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                         const std::string& body, const std::string& entityTag,
                         const char* mimeType)
  {
    // "no-cache" lets the browser store the bytes but makes it ask again before each reuse, which
    // is what brings If-None-Match back here.
    AnswerWithEntityTag(output, request, entityTag, "no-cache", body.data(), body.size(), mimeType);
  }

  void AnswerImmutable(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request,
                       const std::string& contentHash, const void* data, size_t size,
                       const char* mimeType)
  {
    AnswerWithEntityTag(output, request, "\"" + contentHash + "\"", kImmutableCacheControl, data,
                        size, mimeType);
  }
}
