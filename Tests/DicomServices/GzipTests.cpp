// The gzip bodies of the transfer accelerator, read back by zlib's own inflater.
#include "DicomServices/Gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using namespace Morvane::DevHost;

namespace
{
  // zlib's gzip reader (15 window bits, +16 for the gzip wrapper only).
  std::string Gunzip(const std::string& compressed)
  {
    z_stream stream = {};
    EXPECT_EQ(Z_OK, inflateInit2(&stream, 15 + 16));
    std::string result;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK)
    {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof(buffer);
      status = inflate(&stream, Z_NO_FLUSH);
      result.append(buffer, sizeof(buffer) - stream.avail_out);
    }
    EXPECT_EQ(Z_STREAM_END, status) << "the member must end where the body ends";
    EXPECT_EQ(0u, stream.avail_in) << "nothing may follow the member";
    inflateEnd(&stream);
    return result;
  }
}

TEST(Gzip, EveryBodyComesBackWholeWhateverTheStepZlibIsFedIn)
{
  // Random bytes do not compress, so that the output outgrows the input and both buffers are
  // handed over in several steps; the text compresses well.
  std::mt19937 random(7);
  std::string noise(100000, '\0');
  for (char& c : noise)
  {
    c = static_cast<char>(random());
  }
  const std::string empty;
  std::string text;
  while (text.size() < 100000)
  {
    text += "The quick brown fox jumps over the lazy dog. ";
  }

  const struct
  {
    const char* name;
    const std::string& data;
    size_t step;
  } cases[] = {
    {"empty", empty, 1000},
    {"noise in one step", noise, 1u << 30},
    {"noise in steps of 1000", noise, 1000},
    {"noise in steps of 1", noise, 1},
    {"text in steps of 4096", text, 4096},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string compressed = CompressGzipInSteps(c.data, c.step);
    ASSERT_GE(compressed.size(), 18u);  // header and trailer
    EXPECT_EQ('\x1f', compressed[0]);
    EXPECT_EQ('\x8b', compressed[1]);
    EXPECT_EQ(c.data, Gunzip(compressed));
  }
  EXPECT_EQ(text, Gunzip(CompressGzip(text)));
}
