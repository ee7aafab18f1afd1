/*
 * Wraps a DCMTK file object: reads it from memory or disk, converts its text to UTF-8, serializes
 * it again, and translates between tag keys and names. FromFile hands its bytes to FromMemory, and
 * SaveToFile relies on SaveToMemory, so parsing and writing rules sit in one place each; only the
 * reader that leaves large values on disk goes its own way. CheckWritable and SaveToMemory both
 * ask GetWrittenTransferSyntax for the encoding, which keeps the trial and the real write alike.
 * Text getters return the stored bytes, so convert first where UTF-8 is needed.
 */
#include "Dicom/ParsedDicomFile.h"

#include "Dicom/Iso2022Text.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Takes every byte and keeps none.
      class DiscardingConsumer : public DcmConsumer
      {
      public:
        OFBool good() const override { return OFTrue; }
        OFCondition status() const override { return EC_Normal; }
        OFBool isFlushed() const override { return OFTrue; }
        // Reports 1,048,576 free bytes on every call, however much was written, so that the writer
        // never stops to wait for room.
        offile_off_t avail() const override { return 1 << 20; }
        // Claiming the full length matters: a smaller number would tell DCMTK that part of the
        // data is still to be written.
        offile_off_t write(const void*, offile_off_t length) override { return length; }
        void flush() override {}
      };

      // The consumer is a base, so that it exists before the stream that is handed it.
      struct DiscardingConsumerHolder
      {
        DiscardingConsumer consumer;
      };

      class DiscardingOutputStream : private DiscardingConsumerHolder, public DcmOutputStream
      {
      public:
        DiscardingOutputStream() : DcmOutputStream(&consumer) {}
      };
    }

    ParsedDicomFile::ParsedDicomFile() : file_(new DcmFileFormat) {}

    // Takes ownership. The pointer must not be null, since the accessors dereference it without a
    // test.
    ParsedDicomFile::ParsedDicomFile(std::unique_ptr<DcmFileFormat> file) : file_(std::move(file))
    {
    }

    bool ParsedDicomFile::HasDicomMarker(const std::string& bytes)
    {
      // The marker follows a 128-byte preamble, hence 128 + 4 = 132 bytes at least. The size test
      // comes first because compare throws when the start position lies beyond the end of the
      // string.
      return bytes.size() >= 132 && bytes.compare(128, 4, "DICM") == 0;
    }

    ParsedDicomFile ParsedDicomFile::FromMemory(const std::string& bytes)
    {
      // DCMTK also reads a file meta group without the preamble, and a bare dataset whose
      // transfer syntax it guesses. Such bytes are only taken for DICOM when they carry the
      // three identifying UIDs: random bytes seldom parse, and never with those.
      const bool marked = HasDicomMarker(bytes);

      DcmInputBufferStream stream;
      stream.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
      // Tells the parser that no more bytes will follow. Without it, DCMTK would treat the end of
      // the buffer as a pause and wait for the next portion.
      stream.setEos();

      std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
      // DCMTK keeps its progress inside the objects, so a read or write has to be enclosed by
      // transferInit and transferEnd. The status is examined only after transferEnd, which
      // therefore also runs on failure.
      file->transferInit();
      OFCondition status = file->read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
      file->transferEnd();

      if (status.bad())
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               marked ? std::string("Cannot parse the DICOM file: ") + status.text()
                                      : std::string("Not a DICOM file (") + status.text() + ")",
                               false);
      }

      ParsedDicomFile result(std::move(file));
      // Required with or without the marker. The other two UIDs are checked below for unmarked
      // bytes only; a marked file that lacks them is accepted here and refused later by
      // ExtractIdentifiers.
      if (result.GetText(DCM_SOPInstanceUID).empty())
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               marked
                                 ? "The DICOM file has no SOPInstanceUID"
                                 : "Not a DICOM file: no \"DICM\" marker, and no SOPInstanceUID",
                               false);
      }
      if (!marked && (result.GetText(DCM_StudyInstanceUID).empty() ||
                      result.GetText(DCM_SeriesInstanceUID).empty()))
      {
        throw MorvaneException(
          ErrorCode_BadFileFormat,
          "Not a DICOM file: no \"DICM\" marker, and no StudyInstanceUID or SeriesInstanceUID",
          false);
      }
      return result;
    }

    ParsedDicomFile ParsedDicomFile::FromFile(const std::string& path)
    {
      std::ifstream stream(path, std::ios::binary);
      if (!stream)
      {
        // The path goes to the log; the exception text leaves it out.
        LOG(WARNING) << "Cannot read the DICOM file " << path;
        throw MorvaneException(ErrorCode_InexistentFile, "Cannot read a stored DICOM file", false);
      }
      std::ostringstream content;
      // Loads the whole file into memory. An empty file gives an empty string, which FromMemory
      // then rejects.
      content << stream.rdbuf();
      return FromMemory(content.str());
    }

    ParsedDicomFile ParsedDicomFile::FromFileKeepingLargeValuesOnDisk(const std::string& path)
    {
      // Only the first 132 bytes are read here, in a block of their own so that the stream is
      // closed before DCMTK opens the file.
      std::string head(132, '\0');
      {
        std::ifstream stream(path, std::ios::binary);
        if (!stream)
        {
          LOG(WARNING) << "Cannot read the DICOM file " << path;
          throw MorvaneException(ErrorCode_InexistentFile, "Cannot read a DICOM file", false);
        }
        stream.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file shorter than 132 bytes is cut to what was really read, so the size test in
        // HasDicomMarker turns it down.
        head.resize(static_cast<size_t>(stream.gcount()));
      }
      if (!HasDicomMarker(head))
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               "Not a DICOM file: no \"DICM\" marker after the 128-byte preamble",
                               false);
      }

      std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
      // Values longer than kLargeValueSize stay in the file and are fetched when first used, so
      // the file must remain in place and unchanged as long as the result is in use.
      const OFCondition status =
        file->loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kLargeValueSize);
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               std::string("Cannot parse the DICOM file: ") + status.text(), false);
      }
      ParsedDicomFile result(std::move(file));
      if (result.GetText(DCM_SOPInstanceUID).empty())
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "The DICOM file has no SOPInstanceUID",
                               false);
      }
      return result;
    }

    ParsedDicomFile ParsedDicomFile::Clone() const
    {
      // The DcmFileFormat copy is a deep one, so changes to the clone do not reach this object.
      return ParsedDicomFile(std::unique_ptr<DcmFileFormat>(new DcmFileFormat(*file_)));
    }

    // The method is const, yet the reference allows changes, and they alter the file held here. It
    // is valid only while this object owns that file.
    DcmDataset& ParsedDicomFile::GetDataset() const
    {
      return *file_->getDataset();
    }

    DcmMetaInfo& ParsedDicomFile::GetMetaInfo() const
    {
      return *file_->getMetaInfo();
    }

    ParsedDicomFile ParsedDicomFile::CloneAsUtf8() const
    {
      // Works on a copy, so the original keeps its bytes and its declared character set.
      ParsedDicomFile copy = Clone();
      copy.ConvertToUtf8();
      return copy;
    }

    void ParsedDicomFile::ConvertToUtf8()
    {
      // A dataset without Specific Character Set is ASCII: nothing to convert. An unknown
      // character set leaves the bytes as they are rather than losing the value.
      OFString charset;
      // The array getter returns all terms in one text: with an empty first term and IR 87 it
      // reads "\ISO 2022 IR 87", which is not empty and so passes the test. Text already declared
      // as ISO_IR 192 is skipped, which makes a second call harmless after a successful
      // conversion.
      if (GetDataset().findAndGetOFStringArray(DCM_SpecificCharacterSet, charset).good() &&
          !charset.empty() && charset != "ISO_IR 192")
      {
        const std::vector<std::string> terms =
          SplitCharacterSetTerms(std::string(charset.c_str(), charset.length()));
        if (IsDecodedAsIso2022(terms))
        {
          ConvertIso2022DatasetToUtf8(GetDataset(), terms);
        }
        else
        {
          GetDataset().convertToUTF8();
        }
      }
    }

    std::string ParsedDicomFile::GetText(const DcmTagKey& tag) const
    {
      return GetElementText(GetDataset(), tag);
    }

    void ParsedDicomFile::SaveToFile(const std::string& path) const
    {
      std::string bytes;
      // Serializing comes before opening the file, because opening truncates it: if SaveToMemory
      // throws, an existing file is still intact.
      SaveToMemory(bytes);
      std::ofstream stream(path, std::ios::binary | std::ios::trunc);
      stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Closed before the test so that an error while flushing the last bytes is noticed as well.
      stream.close();
      if (!stream)
      {
        LOG(WARNING) << "Cannot write the DICOM file " << path;
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot write a DICOM file", false);
      }
    }

    E_TransferSyntax ParsedDicomFile::GetWrittenTransferSyntax() const
    {
      // The syntax the dataset was read with, or EXS_Unknown for one built in memory.
      E_TransferSyntax xfer = GetDataset().getOriginalXfer();
      // Implicit and big endian data are rewritten as explicit little endian. Other syntaxes, such
      // as JPEG 2000, are kept, so compressed pixel data is not recoded.
      if (xfer == EXS_Unknown || xfer == EXS_LittleEndianImplicit || xfer == EXS_BigEndianExplicit)
      {
        xfer = EXS_LittleEndianExplicit;
      }
      if (!GetDataset().canWriteXfer(xfer) && GetDataset().canWriteXfer(EXS_JPEGProcess1))
      {
        xfer = EXS_JPEGProcess1;  // a new instance built around a JPEG bit stream
      }
      return xfer;
    }

    // Runs a complete write into a stream that discards the bytes, so a problem shows up without a
    // buffer of the file's size. The arguments must stay the same as in SaveToMemory, or this
    // check would no longer speak for the real write.
    void ParsedDicomFile::CheckWritable() const
    {
      DiscardingOutputStream stream;
      file_->transferInit();
      const OFCondition status =
        file_->write(stream, GetWrittenTransferSyntax(), EET_ExplicitLength, nullptr, EGL_recalcGL,
                     EPD_noChange, 0, 0, 0, EWM_updateMeta);
      file_->transferEnd();
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               std::string("The DICOM file can be read but not written back (") +
                                 status.text() + "), so this host does not keep it",
                               false);
      }
    }

    void ParsedDicomFile::SaveToMemory(std::string& target) const
    {
      const E_TransferSyntax xfer = GetWrittenTransferSyntax();

      // Sized generously, then grown until the whole file fits.
      uint32_t length = file_->calcElementLength(xfer, EET_ExplicitLength) + 4096;
      // Tries the estimate and then two, four and eight times that size: an estimate of 6,000
      // bytes gives 10,096, 20,192, 40,384 and 80,768. Each attempt starts afresh with a new
      // buffer and transferInit, as a partial write is not continued.
      for (int attempt = 0; attempt < 4; attempt++)
      {
        std::string buffer(length, '\0');
        DcmOutputBufferStream stream(buffer.data(), length);
        file_->transferInit();
        OFCondition status = file_->write(stream, xfer, EET_ExplicitLength, nullptr, EGL_recalcGL,
                                          EPD_noChange, 0, 0, 0, EWM_updateMeta);
        file_->transferEnd();
        if (status.good())
        {
          void* data = nullptr;
          offile_off_t written = 0;
          // Reports how many bytes were produced. The data already lies in `buffer`, so only the
          // count is used, to cut off the unused tail.
          stream.flushBuffer(data, written);
          buffer.resize(static_cast<size_t>(written));
          // `target` is touched only on success; after an exception it still has its old content.
          target.swap(buffer);
          return;
        }
        // EC_StreamNotifyClient means that the buffer is full, the one condition that more room
        // can cure.
        if (status != EC_StreamNotifyClient)
        {
          throw MorvaneException(ErrorCode_CannotWriteFile,
                                 std::string("Cannot serialize the DICOM file: ") + status.text());
        }
        length *= 2;
      }
      throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot serialize the DICOM file");
    }

    std::string GetElementText(DcmItem& item, const DcmTagKey& tag)
    {
      OFString value;
      // Searches the top level only and joins several values with backslashes. A missing tag gives
      // the same empty text as an empty one.
      if (item.findAndGetOFStringArray(tag, value).good())
      {
        return std::string(value.c_str(), value.length());
      }
      return "";
    }

    bool ParseTagName(DcmTagKey& target, const std::string& name)
    {
      unsigned int group = 0, element = 0;
      char extra = 0;
      // Accepts "0010,0010" and "00100010". In the first form %c catches a leftover character:
      // "0010,001x" converts three fields instead of two and is refused. The second form demands
      // hex digits throughout, so that eight-letter keywords such as "Modality" go on to the
      // dictionary lookup.
      if ((name.size() == 9 && sscanf(name.c_str(), "%4x,%4x%c", &group, &element, &extra) == 2) ||
          (name.size() == 8 &&
           name.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
           sscanf(name.c_str(), "%4x%4x", &group, &element) == 2))
      {
        target = DcmTagKey(static_cast<Uint16>(group), static_cast<Uint16>(element));
        return true;
      }

      DcmTag tag;
      if (!name.empty() && DcmTag::findTagFromName(name.c_str(), tag).good())
      {
        target = tag.getXTag();
        return true;
      }
      return false;
    }

    void PutElementText(DcmItem& item, const DcmTagKey& tag, const std::string& value)
    {
      const OFCondition status =
        item.putAndInsertOFStringArray(tag, OFString(value.c_str(), value.size()));
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               "Cannot set " + GetTagKeyword(tag) + ": " + status.text(), false);
      }
    }

    std::string GetTagKeyword(const DcmTagKey& tag)
    {
      const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
      const DcmDictEntry* entry = dictionary.findEntry(tag, nullptr);
      // Copied into a std::string while the read lock is held, because the name belongs to the
      // dictionary entry. The fallback contains a comma, by which ConvertToNaturalizedTags
      // recognizes a tag without a keyword.
      std::string result = (entry != nullptr && entry->getTagName() != nullptr)
                             ? entry->getTagName()
                             : FormatTagKey(tag);
      dcmDataDict.rdunlock();
      return result;
    }

    std::string FormatTagKey(const DcmTagKey& tag)
    {
      char buffer[16];
      // Four lower-case hex digits on each side, as in "7fe0,0010": nine characters and the
      // terminator, well within the buffer. ParseTagName reads this form back.
      snprintf(buffer, sizeof(buffer), "%04x,%04x", tag.getGroup(), tag.getElement());
      return buffer;
    }
  }
}
