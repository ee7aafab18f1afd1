#pragma once

#include <dcmtk/dcmdata/dcfilefo.h>

#include <memory>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // One DICOM file (meta header and dataset) held in memory by DCMTK. Movable, not copyable
    // (use Clone). Not thread-safe: one owner at a time.
    class ParsedDicomFile
    {
    public:
      ParsedDicomFile();
      explicit ParsedDicomFile(std::unique_ptr<DcmFileFormat> file);
      ParsedDicomFile(ParsedDicomFile&&) = default;
      ParsedDicomFile& operator=(ParsedDicomFile&&) = default;

      // True when the bytes start like a DICOM file: 128 bytes of preamble, then "DICM".
      static bool HasDicomMarker(const std::string& bytes);

      // Parses a whole file held in memory. Throws MorvaneException(ErrorCode_BadFileFormat)
      // with a reason when the bytes are not a readable DICOM file; for bytes without the
      // marker that reason starts with "Not a DICOM file".
      static ParsedDicomFile FromMemory(const std::string& bytes);

      // Throws ErrorCode_InexistentFile when it cannot be read, ErrorCode_BadFileFormat when
      // it is not DICOM.
      static ParsedDicomFile FromFile(const std::string& path);

      // Values longer than kLargeValueSize (pixel data, mostly) stay in the file and are read
      // from it only when used, so parsing costs little memory whatever the file's size: the
      // file must stay in place as long as this object and its clones. Errors as FromMemory's.
      static const uint32_t kLargeValueSize = 64 * 1024;
      static ParsedDicomFile FromFileKeepingLargeValuesOnDisk(const std::string& path);

      ParsedDicomFile Clone() const;

      DcmDataset& GetDataset() const;
      DcmMetaInfo& GetMetaInfo() const;

      // A copy whose text values are converted to UTF-8 (Specific Character Set "ISO_IR 192").
      // When the declared character set cannot be converted the values are kept as they are.
      ParsedDicomFile CloneAsUtf8() const;

      // Converts this dataset in place, as CloneAsUtf8 does.
      void ConvertToUtf8();

      // Value of a text tag of the dataset (all values joined by backslashes); "" when absent.
      std::string GetText(const DcmTagKey& tag) const;

      // Writes the file with an updated meta header (explicit little endian unless the dataset
      // is encapsulated). Throws ErrorCode_CannotWriteFile.
      void SaveToFile(const std::string& path) const;
      void SaveToMemory(std::string& target) const;

      // Throws ErrorCode_BadFileFormat, saying why, when SaveToMemory would fail: DCMTK reads
      // some damaged files that it cannot write again (pixel data that fits no representation
      // of the file's transfer syntax, for one). The bytes go nowhere, so large values left on
      // disk are streamed from it, never held in memory.
      void CheckWritable() const;

    private:
      // The transfer syntax SaveToMemory writes in.
      E_TransferSyntax GetWrittenTransferSyntax() const;

      std::unique_ptr<DcmFileFormat> file_;
    };

    // Text of an element of an item, all values joined by backslashes; "" when absent.
    std::string GetElementText(DcmItem& item, const DcmTagKey& tag);

    // Sets (or inserts) an element from its text, values separated by backslashes; a value the
    // element cannot hold is ErrorCode_BadRequest naming the tag.
    void PutElementText(DcmItem& item, const DcmTagKey& tag, const std::string& value);

    // Reads a tag given by its dictionary keyword ("PatientName") or as "gggg,eeee" (also
    // "ggggeeee"). False for anything else.
    bool ParseTagName(DcmTagKey& target, const std::string& name);

    // The dictionary keyword of a tag, or "gggg,eeee" for a tag the dictionary does not know.
    std::string GetTagKeyword(const DcmTagKey& tag);

    // "gggg,eeee" in lower-case hexadecimal.
    std::string FormatTagKey(const DcmTagKey& tag);
  }
}
