#pragma once

#include "MorvaneCPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

struct DcmDataset;

// The images the host hands to extensions behind MorvanePluginImage, and their codecs.
struct _MorvanePluginImage_t
{
  uint32_t pixelFormat = MorvanePluginPixelFormat_Unknown;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;
  std::vector<uint8_t> pixels;  // owned pixels, unless the image is an accessor
  void* buffer = nullptr;       // the first row: into `pixels`, or the extension's memory
};

namespace Morvane
{
  namespace DevHost
  {
    namespace HostImages
    {
      // Bytes per pixel of the formats this host knows; ErrorCode_IncompatibleImageFormat else.
      uint32_t GetBytesPerPixel(uint32_t pixelFormat);

      // The bytes of one packed row; ErrorCode_IncompatibleImageSize when they do not fit the
      // 32-bit pitch of an image.
      uint32_t GetRowSize(uint32_t pixelFormat, uint32_t width);

      // A new image owning zeroed pixels, rows packed. Throws ErrorCode_IncompatibleImageFormat
      // or ErrorCode_IncompatibleImageSize (a row too long for the pitch).
      MorvanePluginImage* Create(uint32_t pixelFormat, uint32_t width, uint32_t height);

      // An image over an extension's pixels, as the accessor and compress services receive
      // them; not owned. ErrorCode_ParameterOutOfRange when a row does not fit the pitch or the
      // pixels are missing, ErrorCode_IncompatibleImageSize when no pitch could hold a row.
      MorvanePluginImage View(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t pitch,
                              const void* buffer);

      // PNG (any colour type, read as 8-bit grayscale, RGB or RGBA) or baseline JPEG (8-bit
      // grayscale or RGB). Throws ErrorCode_BadFileFormat for bytes that are not one.
      MorvanePluginImage* DecodePng(const void* data, size_t size);
      MorvanePluginImage* DecodeJpeg(const void* data, size_t size);

      // A Grayscale8, RGB24 or RGBA32 (PNG only) image. quality 1-100 for JPEG. Throws
      // ErrorCode_IncompatibleImageFormat for another pixel format.
      void EncodePng(std::string& target, const MorvanePluginImage& image);
      void EncodeJpeg(std::string& target, const MorvanePluginImage& image, uint8_t quality);

      // One frame of a DICOM dataset, rendered as DCMTK does for display: monochrome images as
      // Grayscale8 through their stored window (else the full range), colour ones as RGB24.
      // Throws ErrorCode_BadFileFormat (no image), ErrorCode_ParameterOutOfRange (no such frame)
      // or ErrorCode_NotImplemented (a compression DCMTK cannot decode here).
      MorvanePluginImage* DecodeDicomFrame(DcmDataset& dataset, uint32_t frameIndex);

      // The number of frames of a DICOM dataset (1 when it says none); throws
      // ErrorCode_ParameterOutOfRange "No such frame" when frameIndex is not one of them.
      uint32_t CheckFrameIndex(DcmDataset& dataset, uint32_t frameIndex);
    }
  }
}
