#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Text written with the ISO 2022 code extensions of DICOM for Japanese (ISO 2022 IR 13,
    // IR 87, IR 159) and Korean (ISO 2022 IR 149), optionally with ASCII (IR 6) and Latin-1
    // (IR 100). DCMTK converts through the C library, whose converters do not know the
    // Japanese multi-byte sets under these names; here the escape sequences are followed by
    // hand and each run is decoded as EUC-JP or EUC-KR, which hold the same code tables.

    // The terms of a Specific Character Set value, split at backslashes (an empty first term
    // is kept: it stands for ASCII).
    std::vector<std::string> SplitCharacterSetTerms(const std::string& specificCharacterSet);

    // True when every term is one of those above and at least one needs the code extensions
    // decoded here.
    bool IsDecodedAsIso2022(const std::vector<std::string>& terms);

    // Decodes one element's value to UTF-8. `personName` also resets the code state at the
    // component delimiters "^" and "=".
    std::string DecodeIso2022(const std::string& bytes, const std::vector<std::string>& terms,
                              bool personName);

    // Converts every text element of the dataset (and of its sequences) to UTF-8 and declares
    // "ISO_IR 192".
    void ConvertIso2022DatasetToUtf8(DcmItem& dataset, const std::vector<std::string>& terms);
  }
}
