#pragma once

#include <string>

namespace Morvane
{
  enum ValueRepresentation
  {
    ValueRepresentation_ApplicationEntity = 1,     // AE
    ValueRepresentation_AgeString = 2,             // AS
    ValueRepresentation_AttributeTag = 3,          // AT
    ValueRepresentation_CodeString = 4,            // CS
    ValueRepresentation_Date = 5,                  // DA
    ValueRepresentation_DecimalString = 6,         // DS
    ValueRepresentation_DateTime = 7,              // DT
    ValueRepresentation_FloatingPointSingle = 8,   // FL
    ValueRepresentation_FloatingPointDouble = 9,   // FD
    ValueRepresentation_IntegerString = 10,        // IS
    ValueRepresentation_LongString = 11,           // LO
    ValueRepresentation_LongText = 12,             // LT
    ValueRepresentation_OtherByte = 13,            // OB
    ValueRepresentation_OtherDouble = 14,          // OD
    ValueRepresentation_OtherFloat = 15,           // OF
    ValueRepresentation_OtherLong = 16,            // OL
    ValueRepresentation_OtherWord = 17,            // OW
    ValueRepresentation_PersonName = 18,           // PN
    ValueRepresentation_ShortString = 19,          // SH
    ValueRepresentation_SignedLong = 20,           // SL
    ValueRepresentation_Sequence = 21,             // SQ
    ValueRepresentation_SignedShort = 22,          // SS
    ValueRepresentation_ShortText = 23,            // ST
    ValueRepresentation_Time = 24,                 // TM
    ValueRepresentation_UnlimitedCharacters = 25,  // UC
    ValueRepresentation_UniqueIdentifier = 26,     // UI
    ValueRepresentation_UnsignedLong = 27,         // UL
    ValueRepresentation_Unknown = 28,              // UN
    ValueRepresentation_UniversalResource = 29,    // UR
    ValueRepresentation_UnsignedShort = 30,        // US
    ValueRepresentation_UnlimitedText = 31,        // UT
    ValueRepresentation_NotSupported = 32
  };

  // The two-letter name; "Not supported" for the last member.
  const char* EnumerationToString(ValueRepresentation vr);

  // An unknown name throws with throwIfUnsupported, else is logged at INFO and gives NotSupported.
  ValueRepresentation StringToValueRepresentation(const std::string& text, bool throwIfUnsupported);

  // Whether values of this representation are stored as binary rather than text.
  bool IsBinaryValueRepresentation(ValueRepresentation vr);
}
