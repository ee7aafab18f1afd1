#include "DicomServices/Gzip.h"

#include "MorvaneException.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Morvane
{
  namespace DevHost
  {
    std::string CompressGzip(const std::string& data)
    {
      return CompressGzipInSteps(data, std::numeric_limits<uInt>::max());
    }

    std::string CompressGzipInSteps(const std::string& data, size_t step)
    {
      step = std::min<size_t>(std::max<size_t>(step, 1), std::numeric_limits<uInt>::max());
      z_stream stream = {};
      // 15 window bits, plus 16 for the gzip header and trailer instead of zlib's.
      if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                       Z_DEFAULT_STRATEGY) != Z_OK)
      {
        throw MorvaneException(ErrorCode_InternalError, "Cannot start a gzip compression", false);
      }
      std::string result(deflateBound(&stream, data.size()) + 32, '\0');
      size_t consumed = 0, written = 0;
      int status = Z_OK;
      while (status == Z_OK)
      {
        // zlib moves its pointers and counts down what is left; each round hands it the next
        // step of what it has not read and of the room it has not filled.
        const size_t input = std::min(step, data.size() - consumed);
        const size_t room = std::min(step, result.size() - written);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
        stream.avail_in = static_cast<uInt>(input);
        stream.next_out = reinterpret_cast<Bytef*>(result.data() + written);
        stream.avail_out = static_cast<uInt>(room);
        const bool last = consumed + input == data.size();
        status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += input - stream.avail_in;
        written += room - stream.avail_out;
      }
      deflateEnd(&stream);
      if (status != Z_STREAM_END || consumed != data.size())
      {
        throw MorvaneException(ErrorCode_InternalError, "The gzip compression failed", false);
      }
      result.resize(written);
      return result;
    }
  }
}
