// An image held by the host: decoded from PNG, JPEG or DICOM, or created empty.

#pragma once

#include "MemoryBuffer.h"

#include <MorvaneCPlugin.h>

#include <cstddef>
#include <cstdint>

namespace MorvanePlugins
{
  // Owns one host image handle (or none) and gives it back with host service 6006 when
  // replaced, cleared or destroyed; Release gives it away. Every operation that reads the image
  // throws ErrorCode_ParameterOutOfRange (after "Trying to access a NULL image") on an empty
  // object. Not thread-safe; move it between threads, don't share it.
  class MorvaneImage
  {
  private:
    MorvanePluginImage* image_;

    void CheckImageAvailable() const;
    void Uncompress(const void* data, size_t size, MorvanePluginImageFormat format);
    void Compress(MemoryBuffer& target, MorvanePluginImageFormat format, uint8_t quality) const;
    void Answer(MorvanePluginRestOutput* output, MorvanePluginImageFormat format,
                uint8_t quality) const;

  public:
    MorvaneImage() : image_(nullptr) {}

    // Takes ownership of the handle.
    explicit MorvaneImage(MorvanePluginImage* image) : image_(image) {}

    // A new image (6012); a refusal logs "Cannot create an image", ErrorCode_InternalError.
    MorvaneImage(MorvanePluginPixelFormat format, uint32_t width, uint32_t height);

    // An image over the caller's pixels (6013), which must outlive it; a refusal logs "Cannot
    // create an image accessor", ErrorCode_InternalError.
    MorvaneImage(MorvanePluginPixelFormat format, uint32_t width, uint32_t height, uint32_t pitch,
                 void* buffer);

    ~MorvaneImage();

    MorvaneImage(const MorvaneImage&) = delete;
    MorvaneImage& operator=(const MorvaneImage&) = delete;

    bool IsEmpty() const { return image_ == nullptr; }

    // Each releases the current image first; a refusal leaves the object empty, logs "Cannot
    // uncompress a PNG image" (JPEG, DICOM) and throws ErrorCode_ParameterOutOfRange.
    void UncompressPngImage(const void* data, size_t size);
    void UncompressJpegImage(const void* data, size_t size);
    void DecodeDicomImage(const void* data, size_t size, uint32_t frameIndex);

    // On a host failure: MorvanePluginPixelFormat_Unknown, 0, or null.
    MorvanePluginPixelFormat GetPixelFormat() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    uint32_t GetPitch() const;
    void* GetBuffer() const;

    // The encoded image replaces the target's content. A compression the host reports as failed
    // logs "Cannot compress the image" and throws the host's code; the target is then unchanged.
    void CompressPngImage(MemoryBuffer& target) const;
    void CompressJpegImage(MemoryBuffer& target, uint8_t quality) const;

    // The host encodes the image and answers it (2011).
    void AnswerPngImage(MorvanePluginRestOutput* output) const;
    void AnswerJpegImage(MorvanePluginRestOutput* output, uint8_t quality) const;

    // The caller owns the handle from now on; the object is empty.
    MorvanePluginImage* Release();

    void Clear();
  };
}
