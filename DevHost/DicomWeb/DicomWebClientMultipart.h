#pragma once

#include "DicomWeb/MultipartParser.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The boundary of a "multipart/..." content type, quoted (";" and "=" may be part of it) or
    // not; false when the type is not multipart or names no boundary.
    bool GetMultipartBoundary(std::string& boundary, const std::string& contentType);

    // Reads a multipart body with a MultipartParser as it arrives (the HTTP client hands a
    // WADO-RS answer on in pieces of any size), and hands each part on as it goes: its headers
    // once they are complete, then its bytes in pieces, then its end. It holds no more than the
    // piece added, the headers of one part and a delimiter's length of bytes, whatever the size
    // of the parts (the framework's MultipartStreamReader holds each part whole, and takes a
    // body cut short for a complete one), and it reports a body that ends before its closing
    // delimiter. Not thread-safe: one reader per body.
    class MultipartPieceReader
    {
    public:
      // Exceptions of the handler leave Add as they are.
      class Handler
      {
      public:
        virtual ~Handler() {}
        // Header names in lower case, values trimmed, in the order sent.
        virtual void BeginPart(const std::vector<std::pair<std::string, std::string>>& headers) = 0;
        virtual void AddPartData(const char* data, size_t size) = 0;
        virtual void EndPart() = 0;
      };

      MultipartPieceReader(const std::string& boundary, Handler& handler);

      // Throws MorvaneException(ErrorCode_NetworkProtocol) for a body that is not multipart.
      void Add(const char* data, size_t size);

      // Once the whole body was added: throws MorvaneException(ErrorCode_NetworkProtocol) when
      // the closing delimiter never came (a cut answer), so that a truncated part is never
      // taken for a whole one.
      void Close();

    private:
      MultipartParser parser_;
      Handler& handler_;
    };
  }
}
