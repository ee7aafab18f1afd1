/*
 * Declares the known transfer syntaxes and the functions that convert them to and from UIDs, tell
 * whether they are retired and list them. The enumeration values double as row numbers in the
 * implementation's table, so they must run from 0 without gaps and in the table's order.
 */
#pragma once

#include <set>
#include <string>

namespace Morvane
{
  // The transfer syntaxes a data set may be encoded with, each standing for one UID.
  enum DicomTransferSyntax
  {
    DicomTransferSyntax_LittleEndianImplicit = 0,  // 1.2.840.10008.1.2
    DicomTransferSyntax_LittleEndianExplicit = 1,  // 1.2.840.10008.1.2.1
    // UID 1.2.840.10008.1.2.1.99.
    DicomTransferSyntax_DeflatedLittleEndianExplicit = 2,
    // UID 1.2.840.10008.1.2.2.
    DicomTransferSyntax_BigEndianExplicit = 3,
    DicomTransferSyntax_JPEGProcess1 = 4,  // 1.2.840.10008.1.2.4.50
    DicomTransferSyntax_JPEGProcess2_4 = 5,
    // Values 6 to 10 are flagged as retired in the table.
    DicomTransferSyntax_JPEGProcess3_5 = 6,
    DicomTransferSyntax_JPEGProcess6_8 = 7,
    DicomTransferSyntax_JPEGProcess7_9 = 8,
    DicomTransferSyntax_JPEGProcess10_12 = 9,
    DicomTransferSyntax_JPEGProcess11_13 = 10,
    // UID 1.2.840.10008.1.2.4.57, not retired, although its neighbors on both sides are.
    DicomTransferSyntax_JPEGProcess14 = 11,
    // Retired values resume here and run up to 20.
    DicomTransferSyntax_JPEGProcess15 = 12,
    DicomTransferSyntax_JPEGProcess16_18 = 13,
    DicomTransferSyntax_JPEGProcess17_19 = 14,
    DicomTransferSyntax_JPEGProcess20_22 = 15,
    DicomTransferSyntax_JPEGProcess21_23 = 16,
    DicomTransferSyntax_JPEGProcess24_26 = 17,
    DicomTransferSyntax_JPEGProcess25_27 = 18,
    DicomTransferSyntax_JPEGProcess28 = 19,
    DicomTransferSyntax_JPEGProcess29 = 20,
    DicomTransferSyntax_JPEGProcess14SV1 = 21,  // 1.2.840.10008.1.2.4.70
    // The UIDs jump from .4.70 to .4.80 here while the values stay consecutive, so a value cannot
    // be computed from the end of a UID.
    DicomTransferSyntax_JPEGLSLossless = 22,
    DicomTransferSyntax_JPEGLSLossy = 23,
    DicomTransferSyntax_JPEG2000LosslessOnly = 24,
    DicomTransferSyntax_JPEG2000 = 25,
    DicomTransferSyntax_JPEG2000MulticomponentLosslessOnly = 26,
    DicomTransferSyntax_JPEG2000Multicomponent = 27,
    DicomTransferSyntax_JPIPReferenced = 28,
    DicomTransferSyntax_JPIPReferencedDeflate = 29,
    DicomTransferSyntax_MPEG2MainProfileAtMainLevel = 30,  // 1.2.840.10008.1.2.4.100
    DicomTransferSyntax_MPEG2MainProfileAtHighLevel = 31,
    DicomTransferSyntax_MPEG4HighProfileLevel4_1 = 32,
    DicomTransferSyntax_MPEG4BDcompatibleHighProfileLevel4_1 = 33,
    DicomTransferSyntax_MPEG4HighProfileLevel4_2_For2DVideo = 34,
    DicomTransferSyntax_MPEG4HighProfileLevel4_2_For3DVideo = 35,
    DicomTransferSyntax_MPEG4StereoHighProfileLevel4_2 = 36,
    DicomTransferSyntax_HEVCMainProfileLevel5_1 = 37,
    DicomTransferSyntax_HEVCMain10ProfileLevel5_1 = 38,
    DicomTransferSyntax_RLELossless = 39,               // 1.2.840.10008.1.2.5
    // This value and the next are flagged as retired.
    DicomTransferSyntax_RFC2557MimeEncapsulation = 40,  // 1.2.840.10008.1.2.6.1
    DicomTransferSyntax_XML = 41                        // 1.2.840.10008.1.2.6.2
  };

  // Returns a string literal that the caller must not free; a value outside the enumeration throws
  // ErrorCode_ParameterOutOfRange.
  const char* GetTransferSyntaxUid(DicomTransferSyntax syntax);

  // Throws on an out-of-range value, as GetTransferSyntaxUid does.
  bool IsRetiredTransferSyntax(DicomTransferSyntax syntax);

  // Exact match of the UID; false, output untouched, when it is none of ours.
  bool LookupTransferSyntax(DicomTransferSyntax& syntax, const std::string& uid);

  // The same, an unknown UID throwing ErrorCode_ParameterOutOfRange.
  DicomTransferSyntax GetTransferSyntax(const std::string& uid);

  // Inserts every value, retired ones included, and keeps what the set already holds.
  void GetAllDicomTransferSyntaxes(std::set<DicomTransferSyntax>& target);
}
