/*
 * Reads, decodes, encodes, creates and frees images on behalf of extensions. Each handler casts
 * the untyped params to the record of its service, checks the pointers it writes through, and
 * leaves the pixel work to HostImages. Results go back through pointers in the record, except for
 * the image answer, which becomes the body of the REST answer. The handlers share no state and
 * ignore the environment and the caller; failures leave them as exceptions.
 */
#include "Extensions/Services.h"

#include "Dicom/ParsedDicomFile.h"
#include "Extensions/HostImages.h"
#include "Extensions/HostMemory.h"
#include "Extensions/RestOutput.h"

#include "MorvaneException.h"

#include <memory>

// Images for extensions (6000 to 6014) and the image answer (2011). An image handle is a
// MorvanePluginImage allocated here and freed with 6006.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Lets the accessors read a field in one expression: a null handle throws here, before the
      // dereference.
      const MorvanePluginImage& Image(const MorvanePluginImage* image)
      {
        HostMemory::CheckNotNull(image);
        return *image;
      }

      // Shared by the two compression handlers, so both accept the same formats. The quality
      // matters for JPEG only; PNG ignores it.
      void Encode(std::string& target, uint32_t imageFormat, const MorvanePluginImage& image,
                  uint8_t quality)
      {
        if (imageFormat == MorvanePluginImageFormat_Png)
        {
          HostImages::EncodePng(target, image);
        }
        else if (imageFormat == MorvanePluginImageFormat_Jpeg)
        {
          HostImages::EncodeJpeg(target, image, quality);
        }
        else
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
      }

      // One body for the four numeric accessors: the caller picks the field with a pointer to
      // member, so &MorvanePluginImage::width makes it answer the width. It works only for
      // uint32_t fields, and a null handle throws before the result is written.
      void ReadUint32(const void* params, uint32_t MorvanePluginImage::*field)
      {
        const auto& record = *static_cast<const MorvanePluginImageAccess*>(params);
        HostMemory::CheckNotNull(record.resultUint32);
        *record.resultUint32 = Image(record.image).*field;
      }
    }

    namespace Services
    {
      void GetImagePixelFormat(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        ReadUint32(params, &MorvanePluginImage::pixelFormat);
      }

      void GetImageWidth(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        ReadUint32(params, &MorvanePluginImage::width);
      }

      void GetImageHeight(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        ReadUint32(params, &MorvanePluginImage::height);
      }

      void GetImagePitch(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        ReadUint32(params, &MorvanePluginImage::pitch);
      }

      // Answers the image's own pixel pointer, not a copy, so it is of no use once the image is
      // freed. The result is a pointer and not a uint32_t, which is why ReadUint32 cannot serve
      // here.
      void GetImageBuffer(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginImageAccess*>(params);
        HostMemory::CheckNotNull(record.resultBuffer);
        *record.resultBuffer = Image(record.image).buffer;
      }

      void UncompressImage(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginUncompressImage*>(params);
        HostMemory::CheckNotNull(record.target);
        // Null data is refused whatever the size says, before a decoder sees it.
        HostMemory::CheckNotNull(record.data);
        if (record.format == MorvanePluginImageFormat_Png)
        {
          *record.target = HostImages::DecodePng(record.data, record.size);
        }
        else if (record.format == MorvanePluginImageFormat_Jpeg)
        {
          *record.target = HostImages::DecodeJpeg(record.data, record.size);
        }
        else
        {
          // The format must be named by the extension; it is not detected from the bytes, and any
          // other value leaves the target unwritten.
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
      }

      void FreeImage(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        // Deleting a null image does nothing, so an empty handle is accepted here, unlike in the
        // accessors.
        delete static_cast<const MorvanePluginFreeImage*>(params)->image;
      }

      void CompressImage(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCompressImage*>(params);
        HostMemory::CheckNotNull(record.target);
        // Encoding goes to a local string first: if it throws, the extension's buffer has not been
        // touched.
        std::string encoded;
        Encode(encoded, record.imageFormat,
               HostImages::View(record.pixelFormat, record.width, record.height, record.pitch,
                                record.buffer),
               record.quality);
        // The string dies with this call, so the extension receives a malloc copy that it can
        // release through its context.
        HostMemory::FillBuffer(*record.target, encoded.data(), encoded.size());
      }

      void CompressAndAnswerImage(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCompressAndAnswerImage*>(params);
        HostMemory::CheckNotNull(record.output);
        // The output handle and the answer behind it are separate pointers, and both must be there
        // before the work of encoding starts.
        HostMemory::CheckNotNull(record.output->answer);
        std::string encoded;
        Encode(encoded, record.imageFormat,
               HostImages::View(record.pixelFormat, record.width, record.height, record.pitch,
                                record.buffer),
               record.quality);
        // Two content types are enough: Encode has already thrown for a format that is neither PNG
        // nor JPEG.
        record.output->answer->SetBody(
          encoded, record.imageFormat == MorvanePluginImageFormat_Png ? "image/png" : "image/jpeg");
      }

      void CreateImage(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCreateImage*>(params);
        // Checked before the image is allocated; otherwise there would be nowhere to put the
        // handle and the image would leak.
        HostMemory::CheckNotNull(record.target);
        *record.target = HostImages::Create(record.pixelFormat, record.width, record.height);
      }

      void CreateImageAccessor(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCreateImageAccessor*>(params);
        HostMemory::CheckNotNull(record.target);
        // Puts the description made by View on the heap, since a handle must outlive this call.
        // The unique_ptr owns it until release() passes it to the extension, which then has to
        // free it.
        std::unique_ptr<MorvanePluginImage> image(new MorvanePluginImage(HostImages::View(
          record.pixelFormat, record.width, record.height, record.pitch, record.buffer)));
        *record.target = image.release();
      }

      void DecodeDicomImage(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDecodeDicomImage*>(params);
        HostMemory::CheckNotNull(record.target);
        HostMemory::CheckNotNull(record.data);
        // The explicit size keeps zero bytes inside the DICOM data; building the string from the
        // pointer alone would stop at the first one. The parsed file is local, and only the
        // decoded frame leaves this call.
        ParsedDicomFile file = ParsedDicomFile::FromMemory(
          std::string(static_cast<const char*>(record.data), record.size));
        *record.target = HostImages::DecodeDicomFrame(file.GetDataset(), record.frameIndex);
      }
    }
  }
}
