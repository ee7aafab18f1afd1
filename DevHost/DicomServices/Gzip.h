#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The bytes as one gzip member (RFC 1952), for bodies sent with "Content-Encoding: gzip".
    // Throws MorvaneException(ErrorCode_InternalError) should zlib fail.
    std::string CompressGzip(const std::string& data);
  }
}
