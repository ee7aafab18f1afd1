/*
 * Translates encodings to and from names and DICOM Specific Character Set terms, and holds the
 * process-wide default encoding. Names and terms written out come from the rows of kEncodings,
 * while terms read in are matched there by number and then against kOtherTerms.
 * SetDefaultDicomEncoding validates through the same table before it stores the value under a
 * mutex.
 */
#include "DicomEncoding.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "Toolbox.h"

#include <boost/algorithm/string/replace.hpp>

#include <mutex>

namespace Morvane
{
  namespace
  {
    struct EncodingRecord
    {
      Encoding encoding;
      const char* text;
      const char* name;         // accepted by StringToEncoding
      const char* dicomTerm;    // null: no Specific Character Set
      const char* isoIrNumber;  // read after "ISO_IR " or "ISO 2022 IR "; null: neither
    };

    // Strings returned by the functions below come from this table, so they stay valid for the
    // life of the program. Names are upper case because StringToEncoding compares them with the
    // upper-cased input.
    const EncodingRecord kEncodings[] = {
      {Encoding_Ascii, "Ascii", "ASCII", "ISO_IR 6", "6"},
      {Encoding_Utf8, "Utf8", "UTF8", "ISO_IR 192", nullptr},
      {Encoding_Latin1, "Latin1", "LATIN1", "ISO_IR 100", "100"},
      {Encoding_Latin2, "Latin2", "LATIN2", "ISO_IR 101", "101"},
      {Encoding_Latin3, "Latin3", "LATIN3", "ISO_IR 109", "109"},
      {Encoding_Latin4, "Latin4", "LATIN4", "ISO_IR 110", "110"},
      {Encoding_Latin5, "Latin5", "LATIN5", "ISO_IR 148", "148"},
      {Encoding_Cyrillic, "Cyrillic", "CYRILLIC", "ISO_IR 144", "144"},
      {Encoding_Windows1251, "Windows1251", "WINDOWS1251", nullptr, nullptr},
      {Encoding_Arabic, "Arabic", "ARABIC", "ISO_IR 127", "127"},
      {Encoding_Greek, "Greek", "GREEK", "ISO_IR 126", "126"},
      {Encoding_Hebrew, "Hebrew", "HEBREW", "ISO_IR 138", "138"},
      {Encoding_Thai, "Thai", "THAI", "ISO_IR 166", "166"},
      {Encoding_Japanese, "Japanese", "JAPANESE", "ISO_IR 13", "13"},
      {Encoding_Chinese, "Chinese", "CHINESE", "GB18030", nullptr},
      {Encoding_JapaneseKanji, "JapaneseKanji", "JAPANESEKANJI", "ISO 2022 IR 87", nullptr},
      {Encoding_Korean, "Korean", "KOREAN", "ISO 2022 IR 149", nullptr},
      {Encoding_SimplifiedChinese, "SimplifiedChinese", "SIMPLIFIEDCHINESE", "ISO 2022 IR 58",
       nullptr}};

    // Terms that are read but never written.
    const struct
    {
      // These are compared whole, while an isoIrNumber matches behind either prefix: "ISO_IR 192"
      // is read as UTF-8, but "ISO 2022 IR 192" is not recognised. "GBK" is read as
      // Encoding_Chinese, which is written back as "GB18030".
      const char* term;
      Encoding encoding;
    } kOtherTerms[] = {{"ISO_IR 192", Encoding_Utf8},
                       {"GB18030", Encoding_Chinese},
                       {"GBK", Encoding_Chinese},
                       {"ISO 2022 IR 149", Encoding_Korean},
                       {"ISO 2022 IR 87", Encoding_JapaneseKanji},
                       {"ISO 2022 IR 58", Encoding_SimplifiedChinese}};

    std::mutex defaultEncodingMutex_;
    Encoding defaultEncoding_ = Encoding_Latin1;

    const EncodingRecord& Lookup(Encoding encoding)
    {
      for (const EncodingRecord& record : kEncodings)
      {
        if (record.encoding == encoding)
        {
          return record;
        }
      }
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }


  const char* EnumerationToString(Encoding encoding)
  {
    return Lookup(encoding).text;
  }

  Encoding StringToEncoding(const std::string& text)
  {
    std::string upper;
    Toolbox::ToUpperCase(upper, text);
    for (const EncodingRecord& record : kEncodings)
    {
      // Only the name column counts: "latin1" gives Encoding_Latin1, but the term "ISO_IR 100"
      // throws.
      if (upper == record.name)
      {
        return record.encoding;
      }
    }
    throw MorvaneException(ErrorCode_ParameterOutOfRange);
  }

  const char* GetDicomSpecificCharacterSet(Encoding encoding)
  {
    const EncodingRecord& record = Lookup(encoding);
    // Encoding_Windows1251 is the one row without a term and ends here.
    if (record.dicomTerm == nullptr)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return record.dicomTerm;
  }

  // Returns false and leaves `encoding` untouched when nothing matches. The whole text must be one
  // term, so several terms joined by backslashes are not recognised.
  bool GetDicomEncoding(Encoding& encoding, const std::string& specificCharacterSet)
  {
    std::string term = Toolbox::StripSpaces(specificCharacterSet);
    // Upper case must come before the replacements, whose patterns are upper case: "iso_ir_100"
    // becomes "ISO_IR_100", then "ISO_IR 100", and matches Latin-1 by its number 100.
    Toolbox::ToUpperCase(term);
    boost::replace_all(term, "ISO_IR_", "ISO_IR ");
    boost::replace_all(term, "ISO_2022_IR_", "ISO 2022 IR ");

    for (const EncodingRecord& record : kEncodings)
    {
      if (record.isoIrNumber != nullptr &&
          (term == std::string("ISO_IR ") + record.isoIrNumber ||
           term == std::string("ISO 2022 IR ") + record.isoIrNumber))
      {
        encoding = record.encoding;
        return true;
      }
    }
    for (const auto& other : kOtherTerms)
    {
      if (term == other.term)
      {
        encoding = other.encoding;
        return true;
      }
    }
    return false;
  }

  Encoding GetDefaultDicomEncoding()
  {
    std::lock_guard<std::mutex> lock(defaultEncodingMutex_);
    return defaultEncoding_;
  }

  void SetDefaultDicomEncoding(Encoding encoding)
  {
    // Runs before the assignment, so an unknown value throws and the default stays as it was.
    const char* text = EnumerationToString(encoding);  // refuses a value outside the table
    {
      std::lock_guard<std::mutex> lock(defaultEncodingMutex_);
      defaultEncoding_ = encoding;
    }
    LOG(INFO) << "Default encoding for DICOM was changed to: " << text;
  }
}
