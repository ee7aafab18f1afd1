#include "DicomServices/Gzip.h"

#include "MorvaneException.h"

#include <zlib.h>

namespace Morvane
{
  namespace DevHost
  {
    std::string CompressGzip(const std::string& data)
    {
      z_stream stream = {};
      // 15 window bits, plus 16 for the gzip header and trailer instead of zlib's.
      if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                       Z_DEFAULT_STRATEGY) != Z_OK)
      {
        throw MorvaneException(ErrorCode_InternalError, "Cannot start a gzip compression", false);
      }
      std::string result(deflateBound(&stream, data.size()) + 32, '\0');
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      stream.avail_in = static_cast<uInt>(data.size());
      stream.next_out = reinterpret_cast<Bytef*>(result.data());
      stream.avail_out = static_cast<uInt>(result.size());
      const int status = deflate(&stream, Z_FINISH);
      const size_t written = stream.total_out;
      deflateEnd(&stream);
      if (status != Z_STREAM_END)
      {
        throw MorvaneException(ErrorCode_InternalError, "The gzip compression failed", false);
      }
      result.resize(written);
      return result;
    }
  }
}
