/*
 * Wraps one image handle of the host and frees it through the host. The handle comes from a
 * constructor or from decoding compressed or DICOM bytes, and Release gives it away. The accessors
 * refuse an empty wrapper and ask the host for the property at the moment of the call. Compressing
 * and answering collect the format, size, pitch and pixel pointer that way and pass them to the
 * host's encoder.
 */
#include "MorvaneImage.h"

#include "BodySize.h"
#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  namespace
  {
    // The host writes the property into value; a non-zero result code gives the caller's fallback
    // instead, so a refused query shows up as 0 or as the unknown pixel format, not as an
    // exception. A missing context still throws.
    uint32_t ReadUint32(const MorvanePluginImage* image, int32_t service, uint32_t fallback)
    {
      MorvanePluginContext* context = GetGlobalContext();
      uint32_t value = 0;
      MorvanePluginImageAccess record{image, &value, nullptr};
      return context->InvokeService(context, service, &record) == 0 ? value : fallback;
    }

    [[noreturn]] void Fail(const char* message, Morvane::ErrorCode code)
    {
      LogError(message);
      throw Morvane::MorvaneException(code);
    }
  }


  MorvaneImage::MorvaneImage(MorvanePluginPixelFormat format, uint32_t width, uint32_t height) :
    image_(nullptr)
  {
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginCreateImage record{&image_, static_cast<uint32_t>(format), width, height};
    if (context->InvokeService(context, MorvanePluginService_CreateImage, &record) != 0 ||
        image_ == nullptr)
    {
      image_ = nullptr;
      Fail("Cannot create an image", Morvane::ErrorCode_InternalError);
    }
  }


  MorvaneImage::MorvaneImage(MorvanePluginPixelFormat format, uint32_t width, uint32_t height,
                             uint32_t pitch, void* buffer) :
    image_(nullptr)
  {
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginCreateImageAccessor record{
      &image_, static_cast<uint32_t>(format), width, height, pitch, buffer};
    if (context->InvokeService(context, MorvanePluginService_CreateImageAccessor, &record) != 0 ||
        image_ == nullptr)
    {
      image_ = nullptr;
      Fail("Cannot create an image accessor", Morvane::ErrorCode_InternalError);
    }
  }


  MorvaneImage::~MorvaneImage()
  {
    try
    {
      // Clear needs a context to free the image, so without one the handle is left alone. The
      // catch covers what remains, since an exception leaving a destructor ends the process.
      if (image_ != nullptr && HasGlobalContext())
      {
        Clear();
      }
    }
    catch (...)
    {
    }
  }


  void MorvaneImage::Clear()
  {
    if (image_ != nullptr)
    {
      MorvanePluginContext* context = GetGlobalContext();
      MorvanePluginFreeImage record{image_};
      context->InvokeService(context, MorvanePluginService_FreeImage, &record);
      // Makes a second Clear, or the destructor after a Clear, do nothing instead of freeing the
      // image twice.
      image_ = nullptr;
    }
  }


  // The caller has to free the handle from now on. This object becomes empty, and its accessors
  // throw until an image is decoded into it.
  MorvanePluginImage* MorvaneImage::Release()
  {
    MorvanePluginImage* image = image_;
    image_ = nullptr;
    return image;
  }


  // Stops a null handle here, with a logged error, before the host is asked about it.
  void MorvaneImage::CheckImageAvailable() const
  {
    if (image_ == nullptr)
    {
      Fail("Trying to access a NULL image", Morvane::ErrorCode_ParameterOutOfRange);
    }
  }


  void MorvaneImage::Uncompress(const void* data, size_t size, MorvanePluginImageFormat format)
  {
    // The old image goes first, so a refused size or a failed decoding leaves the object empty,
    // not holding the former picture. The input must therefore not lie in this image's own pixels.
    Clear();
    const uint32_t size32 = CheckBodySize(size);
    MorvanePluginContext* context = GetGlobalContext();

    MorvanePluginUncompressImage record{&image_, data, size32, static_cast<uint32_t>(format)};
    if (context->InvokeService(context, MorvanePluginService_UncompressImage, &record) != 0 ||
        image_ == nullptr)
    {
      // Reset so that the destructor or the next Clear does not free a handle left by a failed
      // call.
      image_ = nullptr;
      Fail(format == MorvanePluginImageFormat_Png ? "Cannot uncompress a PNG image"
                                                  : "Cannot uncompress a JPEG image",
           Morvane::ErrorCode_ParameterOutOfRange);
    }
  }


  void MorvaneImage::UncompressPngImage(const void* data, size_t size)
  {
    Uncompress(data, size, MorvanePluginImageFormat_Png);
  }


  void MorvaneImage::UncompressJpegImage(const void* data, size_t size)
  {
    Uncompress(data, size, MorvanePluginImageFormat_Jpeg);
  }


  void MorvaneImage::DecodeDicomImage(const void* data, size_t size, uint32_t frameIndex)
  {
    Clear();
    const uint32_t size32 = CheckBodySize(size);
    MorvanePluginContext* context = GetGlobalContext();

    // Same sequence as Uncompress, with frameIndex passed on as given. A failure is reported as
    // ParameterOutOfRange whatever code the host returned.
    MorvanePluginDecodeDicomImage record{&image_, nullptr, nullptr,   nullptr,
                                         data,    size32,  frameIndex};
    if (context->InvokeService(context, MorvanePluginService_DecodeDicomImage, &record) != 0 ||
        image_ == nullptr)
    {
      image_ = nullptr;
      Fail("Cannot uncompress a DICOM image", Morvane::ErrorCode_ParameterOutOfRange);
    }
  }


  MorvanePluginPixelFormat MorvaneImage::GetPixelFormat() const
  {
    CheckImageAvailable();
    return static_cast<MorvanePluginPixelFormat>(ReadUint32(
      image_, MorvanePluginService_GetImagePixelFormat, MorvanePluginPixelFormat_Unknown));
  }


  uint32_t MorvaneImage::GetWidth() const
  {
    CheckImageAvailable();
    return ReadUint32(image_, MorvanePluginService_GetImageWidth, 0);
  }


  uint32_t MorvaneImage::GetHeight() const
  {
    CheckImageAvailable();
    return ReadUint32(image_, MorvanePluginService_GetImageHeight, 0);
  }


  uint32_t MorvaneImage::GetPitch() const
  {
    CheckImageAvailable();
    return ReadUint32(image_, MorvanePluginService_GetImagePitch, 0);
  }


  // The mirror of ReadUint32: here the last field of the record receives the pointer and the one
  // for numbers is null. A failed call gives null, not an exception.
  void* MorvaneImage::GetBuffer() const
  {
    CheckImageAvailable();
    MorvanePluginContext* context = GetGlobalContext();
    void* buffer = nullptr;
    MorvanePluginImageAccess record{image_, nullptr, &buffer};
    return context->InvokeService(context, MorvanePluginService_GetImageBuffer, &record) == 0
             ? buffer
             : nullptr;
  }


  void MorvaneImage::Compress(MemoryBuffer& target, MorvanePluginImageFormat format,
                              uint8_t quality) const
  {
    CheckImageAvailable();
    // The host writes into a separate buffer, so target keeps its old content when the compression
    // fails; it changes in the swap at the end.
    MemoryBuffer encoded;
    MorvanePluginCompressImage record{*encoded,
                                      static_cast<uint32_t>(format),
                                      static_cast<uint32_t>(GetPixelFormat()),
                                      GetWidth(),
                                      GetHeight(),
                                      GetPitch(),
                                      GetBuffer(),
                                      quality};

    MorvanePluginContext* context = GetGlobalContext();
    const MorvanePluginErrorCode code =
      context->InvokeService(context, MorvanePluginService_CompressImage, &record);
    if (code != 0)
    {
      encoded.Release();  // the host gave nothing
      LogError("Cannot compress the image");
      // The host's own code is passed on here, unlike in the decoding methods, which replace it
      // with ParameterOutOfRange.
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }

    // The target's previous content goes to the temporary, which releases it.
    target.Swap(encoded);
  }


  void MorvaneImage::CompressPngImage(MemoryBuffer& target) const
  {
    // PNG is lossless, so there is no quality to choose and the field is set to 0.
    Compress(target, MorvanePluginImageFormat_Png, 0);
  }


  void MorvaneImage::CompressJpegImage(MemoryBuffer& target, uint8_t quality) const
  {
    Compress(target, MorvanePluginImageFormat_Jpeg, quality);
  }


  void MorvaneImage::Answer(MorvanePluginRestOutput* output, MorvanePluginImageFormat format,
                            uint8_t quality) const
  {
    CheckImageAvailable();
    // The host compresses and answers in one service, so no MemoryBuffer stands between; the image
    // fields are gathered as in Compress.
    MorvanePluginCompressAndAnswerImage record{output,
                                               static_cast<uint32_t>(format),
                                               static_cast<uint32_t>(GetPixelFormat()),
                                               GetWidth(),
                                               GetHeight(),
                                               GetPitch(),
                                               GetBuffer(),
                                               quality};
    MorvanePluginContext* context = GetGlobalContext();
    context->InvokeService(context, MorvanePluginService_CompressAndAnswerImage, &record);
  }


  void MorvaneImage::AnswerPngImage(MorvanePluginRestOutput* output) const
  {
    Answer(output, MorvanePluginImageFormat_Png, 0);
  }


  void MorvaneImage::AnswerJpegImage(MorvanePluginRestOutput* output, uint8_t quality) const
  {
    Answer(output, MorvanePluginImageFormat_Jpeg, quality);
  }
}
