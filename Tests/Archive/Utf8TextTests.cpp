/*
 * Checks that IsValidUtf8 accepts well-formed UTF-8 alone, and that MakeValidUtf8 keeps valid
 * sequences and rewrites each other byte as the Latin-1 character of that value. For example a
 * lone C3 becomes C3 83, the two-byte form of U+00C3.
 */
#include "Dicom/Utf8Text.h"

#include <gtest/gtest.h>

using namespace Morvane::DevHost;

TEST(Utf8Text, KeepsUtf8AndReadsEveryOtherByteAsLatin1)
{
  struct Case
  {
    const char* what;
    std::string text;
    bool valid;
    std::string made;
  };
  const Case cases[] = {
    {"ASCII", "Smith^John", true, "Smith^John"},
    {"UTF-8 of two, three and four bytes",
     "M\xC3\xBCller \xE5\xB1\xB1\xE7\x94\xB0 \xF0\x9F\x98\x80", true,
     "M\xC3\xBCller \xE5\xB1\xB1\xE7\x94\xB0 \xF0\x9F\x98\x80"},
    {"Latin-1", "M\xFCller^J\xFCrgen", false, "M\xC3\xBCller^J\xC3\xBCrgen"},
    {"a lead byte cut short at the end", "abc\xC3", false, "abc\xC3\x83"},
    {"an overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
    {"a surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    {"a lone continuation byte among UTF-8", "\xC3\xA9\xA9", false, "\xC3\xA9\xC2\xA9"},
    {"empty", "", true, ""},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.valid, IsValidUtf8(c.text)) << c.what;
    EXPECT_EQ(c.made, MakeValidUtf8(c.text)) << c.what;
    // Whatever went in, the repaired text must pass the validity check itself.
    EXPECT_TRUE(IsValidUtf8(MakeValidUtf8(c.text))) << c.what;
  }
}
