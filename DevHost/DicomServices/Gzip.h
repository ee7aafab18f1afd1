#pragma once

#include <cstddef>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The bytes as one gzip member (RFC 1952), for bodies sent with "Content-Encoding: gzip".
    // Throws MorvaneException(ErrorCode_InternalError) should zlib fail.
    std::string CompressGzip(const std::string& data);

    // The same, handing zlib at most `step` bytes at a time: zlib counts its buffers in 32 bits,
    // so CompressGzip feeds a larger body in steps of that size. A smaller step shows the same
    // path on a small body.
    std::string CompressGzipInSteps(const std::string& data, size_t step);
  }
}
