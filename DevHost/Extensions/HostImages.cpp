/*
 * Converts between encoded images and the pixel buffers extensions work on, and renders DICOM
 * frames into such buffers. The decoders size their result with Create, which hands the caller an
 * owning pointer, and fill it row after row from the top. The encoders read any image through its
 * buffer and pitch, so they serve owned images and the borrowed ones from View alike. Row lengths
 * come from GetRowSize, which ties pixel format, width and pitch together. libpng reports errors
 * by return value and libjpeg by a jump back into the calling function, and both end as a
 * MorvaneException.
 */
#include "Extensions/HostImages.h"

#include "Dicom/DicomCodecs.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimage/diregist.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <jpeglib.h>
#include <csetjmp>

namespace Morvane
{
  namespace DevHost
  {
    namespace HostImages
    {
      namespace
      {
        // The manager must stay the first member: libjpeg hands back a pointer to it, and
        // OnJpegError casts that pointer to the whole structure to reach the jump buffer.
        struct JpegError
        {
          jpeg_error_mgr manager;
          std::jmp_buf jump;
        };

        // Replaces libjpeg's default handler, which would end the process. libjpeg does not expect
        // error_exit to return, so control goes back to the setjmp of the codec function that is
        // running.
        void OnJpegError(j_common_ptr info)
        {
          std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
        }
      }

      uint32_t GetBytesPerPixel(uint32_t pixelFormat)
      {
        switch (pixelFormat)
        {
          case MorvanePluginPixelFormat_Grayscale8:
            return 1;
          case MorvanePluginPixelFormat_Grayscale16:
          case MorvanePluginPixelFormat_SignedGrayscale16:
            return 2;
          case MorvanePluginPixelFormat_RGB24:
            return 3;
          case MorvanePluginPixelFormat_RGBA32:
            return 4;
          default:
            throw MorvaneException(ErrorCode_IncompatibleImageFormat);
        }
      }

      // libpng takes the row stride as a signed 32-bit number (a negative one for bottom-up).
      png_int_32 RowStride(uint32_t pitch)
      {
        if (pitch > static_cast<uint32_t>(std::numeric_limits<png_int_32>::max()))
        {
          throw MorvaneException(ErrorCode_IncompatibleImageFormat, "The image is too wide for PNG",
                                 false);
        }
        // libpng counts the stride in components, not bytes. The two are equal here because the
        // PNG functions below use 8-bit components only; a 16-bit format would need half the
        // pitch.
        return static_cast<png_int_32>(pitch);
      }

      uint32_t GetRowSize(uint32_t pixelFormat, uint32_t width)
      {
        // Counted in 64 bits: a wrapped product would give a pitch shorter than the rows the
        // codecs then read and write.
        const uint64_t size = uint64_t(width) * GetBytesPerPixel(pixelFormat);
        // An RGBA32 row of 1073741824 pixels takes 4294967296 bytes, one more than the limit, and
        // is refused; in 32 bits the product would have wrapped to 0.
        if (size > std::numeric_limits<uint32_t>::max())
        {
          throw MorvaneException(ErrorCode_IncompatibleImageSize, "The image is too wide", false);
        }
        return static_cast<uint32_t>(size);
      }

      MorvanePluginImage* Create(uint32_t pixelFormat, uint32_t width, uint32_t height)
      {
        // The unique_ptr frees the image if the format or width is refused or the allocation
        // fails; release then passes ownership to the caller.
        std::unique_ptr<MorvanePluginImage> image(new MorvanePluginImage);
        image->pixelFormat = pixelFormat;
        image->width = width;
        image->height = height;
        image->pitch = GetRowSize(pixelFormat, width);
        image->pixels.assign(static_cast<size_t>(image->pitch) * height, 0);
        // The buffer points into the vector, so the pixels must not be resized afterwards, and a
        // copy of an owning image would still point at the original's pixels. With a width or
        // height of 0 the buffer is null.
        image->buffer = image->pixels.empty() ? nullptr : image->pixels.data();
        return image.release();
      }

      MorvanePluginImage View(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t pitch,
                              const void* buffer)
      {
        // The pitch may exceed the packed row, to allow for padding: 100 RGB24 pixels need 300
        // bytes, so 304 is accepted and 299 refused. A null buffer is accepted only when the image
        // has no pixels.
        if (pitch < GetRowSize(pixelFormat, width) ||
            (buffer == nullptr && width > 0 && height > 0))
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
        MorvanePluginImage view;
        view.pixelFormat = pixelFormat;
        view.width = width;
        view.height = height;
        view.pitch = pitch;
        // The const is dropped because the structure has one pointer for both uses. The pixels
        // vector stays empty, so the extension's memory must outlive the view.
        view.buffer = const_cast<void*>(buffer);
        return view;
      }

      MorvanePluginImage* DecodePng(const void* data, size_t size)
      {
        png_image png;
        // The simplified libpng interface requires a zeroed structure with its version set before
        // the first call.
        std::memset(&png, 0, sizeof(png));
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&png, data, size))
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "Not a PNG image", false);
        }

        uint32_t pixelFormat;
        // After the header is read, format describes the file; writing to it tells libpng what to
        // convert to. A palette image counts as colour and is expanded, and 16-bit samples are
        // reduced to 8.
        if (png.format & PNG_FORMAT_FLAG_COLOR)
        {
          png.format = (png.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
          pixelFormat = (png.format == PNG_FORMAT_RGBA) ? MorvanePluginPixelFormat_RGBA32
                                                        : MorvanePluginPixelFormat_RGB24;
        }
        else
        {
          // Any alpha is dropped from a grayscale image. As no background is given to the read
          // below, libpng blends onto the buffer's present contents, which are the zeros set by
          // Create, hence black.
          png.format = PNG_FORMAT_GRAY;
          pixelFormat = MorvanePluginPixelFormat_Grayscale8;
        }

        std::unique_ptr<MorvanePluginImage> image(Create(pixelFormat, png.width, png.height));
        if (!png_image_finish_read(&png, nullptr, image->buffer, RowStride(image->pitch), nullptr))
        {
          png_image_free(&png);
          throw MorvaneException(ErrorCode_BadFileFormat, "Corrupted PNG image", false);
        }
        return image.release();
      }

      void EncodePng(std::string& target, const MorvanePluginImage& image)
      {
        png_image png;
        std::memset(&png, 0, sizeof(png));
        png.version = PNG_IMAGE_VERSION;
        png.width = image.width;
        png.height = image.height;
        switch (image.pixelFormat)
        {
          case MorvanePluginPixelFormat_Grayscale8:
            png.format = PNG_FORMAT_GRAY;
            break;
          case MorvanePluginPixelFormat_RGB24:
            png.format = PNG_FORMAT_RGB;
            break;
          case MorvanePluginPixelFormat_RGBA32:
            png.format = PNG_FORMAT_RGBA;
            break;
          default:
            throw MorvaneException(ErrorCode_IncompatibleImageFormat);
        }

        png_alloc_size_t size = 0;
        const png_int_32 stride = RowStride(image.pitch);
        // The first pass only measures the encoded size, and the second writes into a string of
        // that size. The second pass also updates size to the bytes written, so the string is
        // trimmed to it at the end.
        if (!png_image_write_get_memory_size(png, size, 0, image.buffer, stride, nullptr))
        {
          throw MorvaneException(ErrorCode_InternalError, "Cannot encode the image as PNG", false);
        }
        target.resize(size);
        if (!png_image_write_to_memory(&png, target.data(), &size, 0, image.buffer, stride,
                                       nullptr))
        {
          throw MorvaneException(ErrorCode_InternalError, "Cannot encode the image as PNG", false);
        }
        target.resize(size);
      }

      MorvanePluginImage* DecodeJpeg(const void* data, size_t size)
      {
        jpeg_decompress_struct info;
        JpegError error;
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = OnJpegError;
        // Set after setjmp and read after the jump back, so it must be volatile to have a defined
        // value there. It is null until Create has succeeded, and deleting null does nothing.
        MorvanePluginImage* volatile image = nullptr;

        // setjmp returns 0 when called directly and 1 when OnJpegError jumps back. It must come
        // before the first libjpeg call that can fail, since the handler would otherwise jump to a
        // buffer that was never filled.
        if (setjmp(error.jump))
        {
          jpeg_destroy_decompress(&info);
          delete image;
          throw MorvaneException(ErrorCode_BadFileFormat, "Not a JPEG image", false);
        }

        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, static_cast<const unsigned char*>(data),
                     static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        // Chosen after the header is read, because that step sets the default colour space, and
        // before decompression starts, which fixes it. One component stays gray and everything
        // else is requested as RGB.
        info.out_color_space = (info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB);
        jpeg_start_decompress(&info);

        image = Create(info.output_components == 1 ? MorvanePluginPixelFormat_Grayscale8
                                                   : MorvanePluginPixelFormat_RGB24,
                       info.output_width, info.output_height);
        // Each call advances output_scanline by the row it delivered, so the target follows it: in
        // a 100-pixel RGB24 image, row 7 starts at byte 2100.
        while (info.output_scanline < info.output_height)
        {
          JSAMPROW row =
            image->pixels.data() + static_cast<size_t>(info.output_scanline) * image->pitch;
          jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return image;
      }

      void EncodeJpeg(std::string& target, const MorvanePluginImage& image, uint8_t quality)
      {
        if (image.pixelFormat != MorvanePluginPixelFormat_Grayscale8 &&
            image.pixelFormat != MorvanePluginPixelFormat_RGB24)
        {
          throw MorvaneException(ErrorCode_IncompatibleImageFormat);
        }
        if (quality < 1 || quality > 100)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange,
                                 "JPEG quality must be between 1 and 100", false);
        }

        jpeg_compress_struct info;
        JpegError error;
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = OnJpegError;
        unsigned char* volatile output = nullptr;
        unsigned long outputSize = 0;

        if (setjmp(error.jump))
        {
          jpeg_destroy_compress(&info);
          free(output);
          throw MorvaneException(ErrorCode_InternalError, "Cannot encode the image as JPEG", false);
        }

        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        jpeg_mem_dest(&info, &buffer, &outputSize);
        info.image_width = image.width;
        info.image_height = image.height;
        info.input_components = (image.pixelFormat == MorvanePluginPixelFormat_RGB24 ? 3 : 1);
        info.in_color_space = (info.input_components == 3 ? JCS_RGB : JCS_GRAYSCALE);
        // The defaults depend on in_color_space, so that field must be set first; the quality
        // comes after, as the defaults would overwrite it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
          // Stepping by the pitch skips any padding at the end of a row, while libjpeg reads only
          // the width times the components.
          JSAMPROW row = static_cast<unsigned char*>(image.buffer) +
                         static_cast<size_t>(info.next_scanline) * image.pitch;
          jpeg_write_scanlines(&info, &row, 1);
        }
        // The destination may grow and move while rows are written. Its final address and size are
        // known only after this call, which is why the buffer is read below and not earlier.
        jpeg_finish_compress(&info);
        output = buffer;
        target.assign(reinterpret_cast<const char*>(buffer), outputSize);
        jpeg_destroy_compress(&info);
        // libjpeg allocated the buffer with malloc and leaves it to the caller; destroying the
        // compressor does not free it.
        free(buffer);
      }

      uint32_t CheckFrameIndex(DcmDataset& dataset, uint32_t frameIndex)
      {
        Sint32 frames = 1;
        // A missing, unreadable or non-positive count is taken as one frame, so index 0 passes and
        // 1 is refused. With a count of 10, the indexes 0 to 9 pass.
        if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        {
          frames = 1;
        }
        if (frameIndex >= static_cast<uint32_t>(frames))
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange, "No such frame", false);
        }
        return static_cast<uint32_t>(frames);
      }

      MorvanePluginImage* DecodeDicomFrame(DcmDataset& dataset, uint32_t frameIndex)
      {
        // The codecs must be registered before DicomImage is built, as it decompresses the pixel
        // data through them.
        EnsureDicomCodecsRegistered();
        if (!dataset.tagExists(DCM_PixelData))
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "This instance holds no image", false);
        }
        CheckFrameIndex(dataset, frameIndex);

        // A copy: decompression changes the dataset's representation.
        DcmDataset copy(dataset);
        // Loads just the requested frame. The flag lets DCMTK detach the pixel data from the
        // dataset it is given, which is another reason to work on the copy.
        DicomImage rendered(&copy, copy.getOriginalXfer(), CIF_MayDetachPixelData, frameIndex, 1);
        if (rendered.getStatus() != EIS_Normal)
        {
          throw MorvaneException(
            ErrorCode_NotImplemented,
            std::string("Cannot decode this image: ") + DicomImage::getString(rendered.getStatus()),
            false);
        }

        const bool monochrome = rendered.isMonochrome();
        if (monochrome)
        {
          if (rendered.getWindowCount() > 0)
          {
            rendered.setWindow(0);
          }
          else
          {
            rendered.setMinMaxWindow();
          }
        }

        std::unique_ptr<MorvanePluginImage> image(Create(
          monochrome ? MorvanePluginPixelFormat_Grayscale8 : MorvanePluginPixelFormat_RGB24,
          static_cast<uint32_t>(rendered.getWidth()), static_cast<uint32_t>(rendered.getHeight())));
        // Asks for 8 bits per sample with the colours interleaved by pixel. The frame number is 0
        // because it counts within the single frame loaded, whatever frameIndex was.
        const void* output = rendered.getOutputData(8, 0, 0);
        if (output == nullptr)
        {
          throw MorvaneException(ErrorCode_NotImplemented, "Cannot render this image", false);
        }
        // The rendered data belongs to DicomImage and goes away with it, so it is copied. Both
        // sides have packed rows, so one copy covers the image: 512 by 512 in RGB24 is 786432
        // bytes.
        std::memcpy(image->buffer, output, image->pixels.size());
        return image.release();
      }
    }
  }
}
