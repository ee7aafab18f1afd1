#pragma once

#include <string>

namespace Morvane
{
  // The character sets a DICOM data set can declare.
  enum Encoding
  {
    Encoding_Ascii = 0,
    Encoding_Utf8 = 1,
    Encoding_Latin1 = 2,
    Encoding_Latin2 = 3,
    Encoding_Latin3 = 4,
    Encoding_Latin4 = 5,
    Encoding_Latin5 = 6,
    Encoding_Cyrillic = 7,
    Encoding_Windows1251 = 8,
    Encoding_Arabic = 9,
    Encoding_Greek = 10,
    Encoding_Hebrew = 11,
    Encoding_Thai = 12,
    Encoding_Japanese = 13,
    Encoding_Chinese = 14,
    Encoding_JapaneseKanji = 15,
    Encoding_Korean = 16,
    Encoding_SimplifiedChinese = 17
  };

  const char* EnumerationToString(Encoding encoding);

  // Case-insensitive: "latin1" is Latin1.
  Encoding StringToEncoding(const std::string& text);

  // The Specific Character Set term; Windows1251 has none (ErrorCode_ParameterOutOfRange).
  const char* GetDicomSpecificCharacterSet(Encoding encoding);

  // Reads a Specific Character Set value, blanks, case and the underscore forms tolerated; false,
  // and the output untouched, when it names no encoding.
  bool GetDicomEncoding(Encoding& encoding, const std::string& specificCharacterSet);

  // The process-wide encoding of data sets that declare none; Latin1 at start.
  Encoding GetDefaultDicomEncoding();

  void SetDefaultDicomEncoding(Encoding encoding);
}
