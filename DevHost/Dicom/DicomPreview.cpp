/*
 * Extracts what can be displayed from a parsed instance: a PNG of its first frame, or the bytes of
 * its encapsulated PDF. The two functions are independent and leave the dataset as it was;
 * rendering decodes a copy and passes the PNG through an unnamed temporary file, since DCMTK's
 * plugin writes to a FILE.
 */
#include "Dicom/DicomPreview.h"

#include "Dicom/DicomCodecs.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimage/dipipng.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cstdio>
#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Closing a tmpfile() stream also deletes the file, so holding it in a unique_ptr with this
      // deleter cleans up on each exit, including the throws. A null pointer never reaches the
      // deleter.
      struct FileCloser
      {
        void operator()(FILE* file) const { fclose(file); }
      };
    }

    void RenderPreviewPng(std::string& png, const ParsedDicomFile& file)
    {
      // Must precede the DicomImage below, whose constructor needs the registered codecs to decode
      // compressed pixel data.
      EnsureDicomCodecsRegistered();

      DcmDataset& dataset = file.GetDataset();
      if (!dataset.tagExists(DCM_PixelData))
      {
        throw MorvaneException(ErrorCode_UnsupportedMediaType, "This instance holds no image",
                               false);
      }

      // Work on a copy: decompression changes the dataset's representation.
      DcmDataset copy(dataset);
      const E_TransferSyntax xfer = copy.getOriginalXfer();
      // The last two arguments select frame 0 and a count of 1, so a long multi-frame instance
      // does not get all its frames processed. The flag lets DCMTK detach the pixel data from the
      // dataset, which the copy makes harmless to the caller's file.
      DicomImage image(&copy, xfer, CIF_MayDetachPixelData, 0, 1);
      if (image.getStatus() != EIS_Normal)
      {
        throw MorvaneException(
          ErrorCode_UnsupportedMediaType,
          std::string("Cannot decode the image of this instance (transfer syntax ") +
            DcmXfer(xfer).getXferName() + "): " + DicomImage::getString(image.getStatus()),
          false);
      }

      // Windowing applies to grey values only; colour images go straight to the plugin. Without a
      // stored window, one is computed from the pixel values, as unwindowed data may use a small
      // part of their range and look nearly uniform.
      if (image.isMonochrome())
      {
        if (image.getWindowCount() > 0)
        {
          image.setWindow(0);
        }
        else
        {
          image.setMinMaxWindow();
        }
      }

      std::unique_ptr<FILE, FileCloser> stream(tmpfile());
      if (!stream)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               "Cannot create a temporary file for the preview");
      }

      DiPNGPlugin plugin;
      plugin.setInterlaceType(E_pngInterlaceNone);
      if (image.writePluginFormat(&plugin, stream.get(), 0) == 0)
      {
        throw MorvaneException(ErrorCode_UnsupportedMediaType, "Cannot render this image as PNG",
                               false);
      }

      // Writing left the position at the end, so ftell gives the length. The rewind is needed both
      // to read from the start and because C requires repositioning between writing and reading
      // one stream.
      fflush(stream.get());
      const long size = ftell(stream.get());
      rewind(stream.get());
      png.resize(static_cast<size_t>(size));
      if (size > 0 && fread(png.data(), 1, static_cast<size_t>(size), stream.get()) !=
                        static_cast<size_t>(size))
      {
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot read back the rendered preview");
      }
    }

    void ExtractPdf(std::string& pdf, const ParsedDicomFile& file)
    {
      DcmDataset& dataset = file.GetDataset();
      OFString mime;
      dataset.findAndGetOFString(DCM_MIMETypeOfEncapsulatedDocument, mime);
      const Uint8* data = nullptr;
      unsigned long length = 0;
      // The SOP class is tested first, so the document element is looked up only in an
      // Encapsulated PDF instance. The pointer received belongs to the dataset, which is why the
      // bytes are copied below.
      if (file.GetText(DCM_SOPClassUID) != UID_EncapsulatedPDFStorage ||
          dataset.findAndGetUint8Array(DCM_EncapsulatedDocument, data, &length).bad() ||
          data == nullptr)
      {
        throw MorvaneException(ErrorCode_InexistentItem, "This instance holds no PDF document",
                               false);
      }

      // The element is padded to an even length; a PDF ends at its last "%%EOF".
      pdf.assign(reinterpret_cast<const char*>(data), length);
      // At most one byte goes, the pad: a 1001-byte document stored as 1002 bytes comes back as
      // 1001.
      if (!pdf.empty() && pdf.back() == '\0')
      {
        pdf.pop_back();
      }
    }
  }
}
