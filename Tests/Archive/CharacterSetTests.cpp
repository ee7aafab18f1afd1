// Names in the ISO 2022 character sets of DICOM, decoded to UTF-8 as the archive stores them.
#include "Dicom/ParsedDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

using namespace Morvane::DevHost;

// Each case takes the same path: the bytes go into a dataset beside their character set, out
// through a saved file, and back in for conversion. SCOPED_TRACE puts the label of the case on a
// failure, since the assertions are shared.
TEST(CharacterSets, Iso2022NamesBecomeUtf8)
{
  const struct
  {
    const char* what;
    const char* characterSet;
    // ESC $ B switches to two-byte JIS X 0208, and ESC ( B returns to ASCII before a ^ or =
    // delimiter. In the first case the pairs ;3 and ED become the UTF-8 bytes e5 b1 b1 and e7 94
    // b0.
    std::string bytes;
    const char* expected;
  } cases[] = {
    {"Japanese, JIS X 0208 (IR 87)", "\\ISO 2022 IR 87",
     "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B",
     "Yamada^Tarou=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e="
     "\xe3\x82\x84\xe3\x81\xbe\xe3\x81\xa0^"
     "\xe3\x81\x9f\xe3\x82\x8d\xe3\x81\x86"},
    {"Japanese, half-width katakana (IR 13) with IR 87", "ISO 2022 IR 13\\ISO 2022 IR 87",
     "\xd4\xcf\xc0\xde^\xc0\xdb\xb3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J=\x1b$B$d$^$@\x1b(J^\x1b$B$?$"
     "m$&\x1b(J",
     "\xef\xbe\x94\xef\xbe\x8f\xef\xbe\x80\xef\xbe\x9e^\xef\xbe\x80\xef\xbe\x9b\xef\xbd\xb3="
     "\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e=\xe3\x82\x84\xe3\x81\xbe\xe3\x81\xa0^"
     "\xe3\x81\x9f\xe3\x82\x8d\xe3\x81\x86"},
    {"Japanese, JIS X 0212 (IR 159)", "\\ISO 2022 IR 87\\ISO 2022 IR 159",
     "Abc=\x1b$(D\x30\x21\x1b(B", "Abc=\xe4\xb8\x82"},
    {"Korean, KS X 1001 (IR 149)", "\\ISO 2022 IR 149",
     "Hong^Gildong=\x1b$)C\xfb\xf3^\x1b$)C\xd1\xce\xd4\xd7=\x1b$)C\xc8\xab^\x1b$)C\xb1\xe6\xb5\xbf",
     "Hong^Gildong=\xe6\xb4\xaa^\xe5\x90\x89\xe6\xb4\x9e=\xed\x99\x8d^\xea\xb8\xb8\xeb\x8f\x99"},
    {"Latin-1 without code extensions, left to DCMTK", "ISO_IR 100", "M\xfcller", "M\xc3\xbcller"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    ParsedDicomFile file;
    DcmDataset& dataset = file.GetDataset();
    dataset.putAndInsertString(DCM_SpecificCharacterSet, c.characterSet);
    dataset.putAndInsertString(DCM_SOPInstanceUID, "1.2.3");
    dataset.putAndInsertString(DCM_StudyInstanceUID, "1.2");
    dataset.putAndInsertString(DCM_SeriesInstanceUID, "1.2.4");
    // With the size given, OFString takes the bytes by count instead of looking for a terminator.
    dataset.putAndInsertOFStringArray(DCM_PatientName, OFString(c.bytes.c_str(), c.bytes.size()));
    dataset.putAndInsertOFStringArray(DCM_StudyDescription,
                                      OFString(c.bytes.c_str(), c.bytes.size()));

    // Through the bytes, as an upload arrives.
    std::string bytes;
    file.SaveToMemory(bytes);
    ParsedDicomFile parsed = ParsedDicomFile::FromMemory(bytes);
    parsed.ConvertToUtf8();
    EXPECT_EQ(c.expected, parsed.GetText(DCM_PatientName));
    // The attribute has to change together with the text: ISO_IR 192 is DICOM's term for UTF-8,
    // and a stale value would make a later reader decode the converted bytes wrongly.
    EXPECT_EQ("ISO_IR 192", parsed.GetText(DCM_SpecificCharacterSet));
  }
}
