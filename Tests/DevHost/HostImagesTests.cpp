#include "Extensions/HostImages.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // 0 when the call succeeds, else the code it threw.
  template <typename Call>
  int32_t CodeOf(Call call)
  {
    try
    {
      call();
      return 0;
    }
    catch (const MorvaneException& e)
    {
      return e.GetErrorCode();
    }
  }
}

// An extension chooses the width of the images it creates or hands over. A row longer than a
// 32-bit pitch once wrapped to a short pitch, and the codecs then read and wrote whole rows past
// the pixels.
TEST(HostImages, RowsThatDoNotFitThePitchAreRefusedNotWrapped)
{
  struct Case
  {
    uint32_t format;
    uint32_t width;
    int32_t expected;
  };
  const Case cases[] = {
    {MorvanePluginPixelFormat_RGB24, 5, 0},
    {MorvanePluginPixelFormat_Grayscale8, 0xFFFFFFFFu, 0},
    {MorvanePluginPixelFormat_RGBA32, 0x3FFFFFFFu, 0},
    {MorvanePluginPixelFormat_RGBA32, 0x40000000u, ErrorCode_IncompatibleImageSize},
    {MorvanePluginPixelFormat_RGB24, 0x55555556u, ErrorCode_IncompatibleImageSize},
    {MorvanePluginPixelFormat_Grayscale16, 0x80000000u, ErrorCode_IncompatibleImageSize},
    {MorvanePluginPixelFormat_Unknown, 1, ErrorCode_IncompatibleImageFormat},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE("format " + std::to_string(c.format) + ", width " + std::to_string(c.width));

    // Height 0: nothing is allocated, whatever the width.
    std::unique_ptr<MorvanePluginImage> created;
    EXPECT_EQ(c.expected, CodeOf([&] { created.reset(HostImages::Create(c.format, c.width, 0)); }));
    if (c.expected == 0)
    {
      ASSERT_NE(nullptr, created);
      EXPECT_EQ(uint64_t(c.width) * HostImages::GetBytesPerPixel(c.format), created->pitch);
    }

    // The extension's own pixels, with the pitch a wrapped product would have given.
    uint8_t pixels[16] = {};
    const uint32_t wrapped =
      c.expected == ErrorCode_IncompatibleImageFormat
        ? 16
        : static_cast<uint32_t>(uint64_t(c.width) * HostImages::GetBytesPerPixel(c.format));
    EXPECT_EQ(c.expected, CodeOf([&] { HostImages::View(c.format, c.width, 1, wrapped, pixels); }));
  }
}

TEST(HostImages, ViewsNeedAPitchAsLongAsARowAndPixelsToShow)
{
  uint8_t pixels[12] = {};
  struct Case
  {
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    const void* buffer;
    int32_t expected;
  };
  const Case cases[] = {
    {4, 1, 12, pixels, 0},
    {4, 1, 16, pixels, 0},
    {4, 1, 11, pixels, ErrorCode_ParameterOutOfRange},
    {4, 1, 12, nullptr, ErrorCode_ParameterOutOfRange},
    {0, 0, 0, nullptr, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", pitch " + std::to_string(c.pitch));
    EXPECT_EQ(c.expected, CodeOf([&] {
                const MorvanePluginImage view = HostImages::View(
                  MorvanePluginPixelFormat_RGB24, c.width, c.height, c.pitch, c.buffer);
                EXPECT_EQ(c.pitch, view.pitch);
                EXPECT_EQ(c.buffer, view.buffer);
                EXPECT_TRUE(view.pixels.empty()) << "a view owns no pixels";
              }));
  }
}
