/*
 * Builds a DICOM instance around a PDF, an image or an STL model. The dataset is filled in layers:
 * the parent's tags, fresh identifiers and dates, the attributes and bytes of the content, and
 * finally the caller's tags, so that a later layer has the last word. Documents and models share
 * one encapsulation helper; PNG images are decoded to plain pixels while JPEG images keep their
 * compressed stream, and both describe their pixels through the same layout helper. Content that
 * does not match its type ends in an ErrorCode_BadRequest exception.
 */
#include "Dicom/DicomCreation.h"

#include "Dicom/DicomModification.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <png.h>

#include <cstring>
#include <ctime>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {

      void PutImageAttributes(DcmDataset& dataset, unsigned int width, unsigned int height,
                              unsigned int samples, const char* photometric)
      {
        PutElementText(dataset, DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
        PutElementText(dataset, DCM_ConversionType, "WSD");
        PutEightBitPixelLayout(dataset, width, height, samples, photometric);
      }

      // Decodes with libpng's simplified interface, in two steps: the first reads only the header
      // into `image`, the second fills a buffer sized from the format chosen in between.
      void PutPng(DcmDataset& dataset, const std::string& content)
      {
        png_image image;
        memset(&image, 0, sizeof(image));
        // libpng requires a zeroed structure with the version set before the first call.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, content.data(), content.size()))
        {
          throw MorvaneException(ErrorCode_BadRequest, "The PNG image cannot be read", false);
        }

        // Only two output formats are requested, so palettes, 16-bit samples and alpha channels
        // are all reduced to 8-bit grey or RGB, the layouts that PutEightBitPixelLayout can
        // describe.
        const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
        image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
        // Rows and Columns are 16-bit attributes: a width of 65536 would be stored as 0.
        if (image.width == 0 || image.height == 0 || image.width > 65535 || image.height > 65535)
        {
          // The first step left a read state allocated in `image`, and the second step, which
          // would release it, is not reached.
          png_image_free(&image);
          throw MorvaneException(ErrorCode_BadRequest, "The PNG image has an unsupported size",
                                 false);
        }
        std::string pixels(PNG_IMAGE_SIZE(image), '\0');
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        {
          png_image_free(&image);
          throw MorvaneException(ErrorCode_BadRequest, "The PNG image cannot be decoded", false);
        }

        PutImageAttributes(dataset, image.width, image.height, gray ? 1 : 3,
                           gray ? "MONOCHROME2" : "RGB");
        // A DICOM value has an even length: a grey image of 3 x 3 pixels has 9 bytes and is stored
        // as 10.
        if (pixels.size() % 2 != 0)
        {
          pixels.push_back('\0');
        }
        dataset.putAndInsertUint8Array(DCM_PixelData, reinterpret_cast<const Uint8*>(pixels.data()),
                                       static_cast<unsigned long>(pixels.size()));
      }

      // Reads the frame header of a baseline or extended sequential JPEG; the bit stream itself
      // goes into the file unchanged (JPEG Baseline transfer syntax).
      void PutJpeg(DcmDataset& dataset, const std::string& content)
      {
        const unsigned char* data = reinterpret_cast<const unsigned char*>(content.data());
        const size_t size = content.size();
        if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        {
          throw MorvaneException(ErrorCode_BadRequest, "The JPEG image cannot be read", false);
        }

        // Walks the marker segments that follow the two-byte start marker. Each has 0xff, a marker
        // byte and a big-endian length that counts itself but not the marker, so the next segment
        // starts 2 + length bytes further on. A segment at position 2 with length 16 is followed
        // by one at 20. The step is at least 2 even for a length of 0, so the loop ends.
        size_t position = 2;
        while (position + 4 <= size)
        {
          if (data[position] != 0xff)
          {
            break;
          }
          const unsigned char marker = data[position + 1];
          const size_t length = (data[position + 2] << 8) | data[position + 3];
          if (marker == 0xc0 || marker == 0xc1)
          {
            // The fields read below end at position + 9, the last byte of a segment of length 8:
            // two bytes of length, one of precision, two each of height and width, and one of
            // component count. Both tests together keep these reads inside the content.
            if (position + 2 + length > size || length < 8)
            {
              break;
            }
            const unsigned int precision = data[position + 4];
            const unsigned int height = (data[position + 5] << 8) | data[position + 6];
            const unsigned int width = (data[position + 7] << 8) | data[position + 8];
            const unsigned int components = data[position + 9];
            if (precision != 8 || (components != 1 && components != 3) || width == 0 || height == 0)
            {
              throw MorvaneException(ErrorCode_BadRequest,
                                     "Only 8-bit grey or colour JPEG images are supported", false);
            }

            PutImageAttributes(dataset, width, height, components,
                               components == 1 ? "MONOCHROME2" : "YBR_FULL_422");
            PutElementText(dataset, DCM_LossyImageCompression, "01");

            // Compressed pixel data is a sequence of items whose first is the offset table; the
            // whole JPEG stream follows as a single fragment. Ownership moves up at each step,
            // from the items to the sequence, to the pixel data and to the dataset, so nothing is
            // deleted here.
            DcmPixelSequence* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
            sequence->insert(new DcmPixelItem(DCM_PixelItemTag));  // empty offset table
            DcmPixelItem* fragment = new DcmPixelItem(DCM_PixelItemTag);
            std::string padded = content;
            if (padded.size() % 2 != 0)
            {
              padded.push_back('\0');
            }
            fragment->putUint8Array(reinterpret_cast<const Uint8*>(padded.data()),
                                    static_cast<unsigned long>(padded.size()));
            sequence->insert(fragment);

            DcmPixelData* pixelData = new DcmPixelData(DCM_PixelData);
            // The JPEG stream is registered as the original representation, with its transfer
            // syntax, so no decoding or encoding takes place.
            pixelData->putOriginalRepresentation(EXS_JPEGProcess1, nullptr, sequence);
            dataset.insert(pixelData, OFTrue);
            return;
          }
          // These are the other frame headers: progressive, lossless, differential and
          // arithmetic-coded. 0xc4, 0xc8 and 0xcc lie in the same range without starting a frame,
          // so they are skipped like any other segment.
          if (marker == 0xc2 || marker == 0xc3 ||
              (marker >= 0xc5 && marker <= 0xcf && marker != 0xc8 && marker != 0xcc))
          {
            throw MorvaneException(ErrorCode_BadRequest, "Only baseline JPEG images are supported",
                                   false);
          }
          position += 2 + length;
        }
        // Reached when the segments run out, lose their 0xff marker or hold a truncated frame
        // header.
        throw MorvaneException(ErrorCode_BadRequest, "The JPEG image has no frame header", false);
      }

      // Formats the current local time; the buffer leaves room for 31 characters, and the formats
      // used here give 8 or 6.
      std::string Today(const char* format)
      {
        char buffer[32];
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        strftime(buffer, sizeof(buffer), format, &local);
        return buffer;
      }
    }

    void PutEncapsulatedDocument(DcmDataset& dataset, const std::string& content,
                                 const char* sopClass, const char* mimeType)
    {
      PutElementText(dataset, DCM_SOPClassUID, sopClass);
      PutElementText(dataset, DCM_MIMETypeOfEncapsulatedDocument, mimeType);
      PutElementText(dataset, DCM_BurnedInAnnotation, "YES");
      // The sequence has to be present but may be empty, as nothing is known here about the
      // document's title code.
      dataset.insertEmptyElement(DCM_ConceptNameCodeSequence);
      // an odd-length value is padded to an even length, as every DICOM value is
      std::string padded = content;
      if (padded.size() % 2 != 0)
      {
        padded.push_back('\0');
      }
      dataset.putAndInsertUint8Array(DCM_EncapsulatedDocument,
                                     reinterpret_cast<const Uint8*>(padded.data()),
                                     static_cast<unsigned long>(padded.size()));
    }

    void PutEightBitPixelLayout(DcmDataset& dataset, unsigned int width, unsigned int height,
                                unsigned int samples, const char* photometric)
    {
      dataset.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(samples));
      PutElementText(dataset, DCM_PhotometricInterpretation, photometric);
      // Planar configuration has a meaning only for several samples per pixel; 0 stores them
      // interleaved, as R G B R G B.
      if (samples > 1)
      {
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
      }
      dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(height));
      dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(width));
      dataset.putAndInsertUint16(DCM_BitsAllocated, 8);
      dataset.putAndInsertUint16(DCM_BitsStored, 8);
      dataset.putAndInsertUint16(DCM_HighBit, 7);
      dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    }

    bool IsStlModel(const std::string& content)
    {
      // The word "solid" alone could open any text, so a "facet" is required as well. Content that
      // fails this test may still pass the binary one below.
      if (content.compare(0, 6, "solid ") == 0 && content.find("facet") != std::string::npos)
      {
        return true;
      }
      // A binary model has an 80-byte header, a 4-byte triangle count and 50 bytes per triangle:
      // with 2 triangles it is exactly 184 bytes long. The count is widened before the
      // multiplication so that a huge one does not wrap around in 32 bits where size_t is wider.
      if (content.size() >= 84)
      {
        uint32_t triangles = 0;
        memcpy(&triangles, content.data() + 80, 4);  // little endian on the hosts we run on
        return content.size() == 84 + static_cast<size_t>(triangles) * 50;
      }
      return false;
    }

    // The study's identifier is not generated here: it has to come with parentTags, or the
    // instance belongs to no study. mimeType is compared as is, so it must be in lower case, as
    // DecodeDataUrl returns it.
    ParsedDicomFile CreateDicomInstance(const std::string& mimeType, const std::string& content,
                                        const DicomTagValues& parentTags,
                                        const std::map<DcmTagKey, std::string>& tags)
    {
      ParsedDicomFile file;
      DcmDataset& dataset = file.GetDataset();
      PutElementText(dataset, DCM_SpecificCharacterSet, "ISO_IR 192");

      for (const auto& parent : parentTags)
      {
        DcmTagKey key;
        // Names that ParseTagName does not recognize are left out without an error.
        if (ParseTagName(key, parent.first))
        {
          PutElementText(dataset, key, parent.second);
        }
      }

      // Set after the parent's tags, so that the new series and instance identifiers replace any
      // found there.
      PutElementText(dataset, DCM_SeriesInstanceUID, GenerateDicomUid(ResourceLevel_Series));
      PutElementText(dataset, DCM_SOPInstanceUID, GenerateDicomUid(ResourceLevel_Instance));
      PutElementText(dataset, DCM_SeriesNumber, "1");
      PutElementText(dataset, DCM_InstanceNumber, "1");
      PutElementText(dataset, DCM_InstanceCreationDate, Today("%Y%m%d"));
      PutElementText(dataset, DCM_InstanceCreationTime, Today("%H%M%S"));
      PutElementText(dataset, DCM_ContentDate, Today("%Y%m%d"));
      PutElementText(dataset, DCM_ContentTime, Today("%H%M%S"));

      // The declared type decides first, and the bytes are tested for an STL model only when it is
      // none of the known ones. An STL file sent as "image/png" is therefore refused as an
      // unreadable PNG.
      if (mimeType == "application/pdf")
      {
        if (content.compare(0, 5, "%PDF-") != 0)
        {
          throw MorvaneException(ErrorCode_BadRequest, "The content is not a PDF document", false);
        }
        PutElementText(dataset, DCM_Modality, "DOC");
        PutEncapsulatedDocument(dataset, content, UID_EncapsulatedPDFStorage, "application/pdf");
      }
      else if (mimeType == "image/png")
      {
        PutElementText(dataset, DCM_Modality, "XC");
        PutPng(dataset, content);
      }
      else if (mimeType == "image/jpeg" || mimeType == "image/jpg")
      {
        PutElementText(dataset, DCM_Modality, "XC");
        PutJpeg(dataset, content);
      }
      else if (IsStlModel(content))
      {
        PutElementText(dataset, DCM_Modality, "M3D");
        // Any fresh UID will do for the frame of reference; the level passed does not tie it to
        // the series identifier above.
        PutElementText(dataset, DCM_FrameOfReferenceUID, GenerateDicomUid(ResourceLevel_Series));
        PutEncapsulatedDocument(dataset, content, UID_EncapsulatedSTLStorage, "model/stl");
      }
      else
      {
        throw MorvaneException(
          ErrorCode_BadRequest,
          "Unsupported content type \"" + mimeType +
            "\": expected a PDF document, a PNG or JPEG image, or an STL model",
          false);
      }

      for (const auto& tag : tags)
      {
        PutElementText(dataset, tag.first, tag.second);
      }

      // An encapsulated document without a title takes the series description. This runs after the
      // caller's tags because either attribute may come from them; images are left alone, as they
      // have no encapsulated document.
      if (dataset.tagExists(DCM_SeriesDescription) && !dataset.tagExists(DCM_DocumentTitle) &&
          dataset.tagExists(DCM_EncapsulatedDocument))
      {
        PutElementText(dataset, DCM_DocumentTitle, GetElementText(dataset, DCM_SeriesDescription));
      }
      return file;
    }
  }
}
