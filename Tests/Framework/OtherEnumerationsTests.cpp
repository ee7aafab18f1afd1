/*
 * Checks the conversions between enumeration members, their numbers and their texts, along with
 * lookups built on them such as child levels, character sets, pixel sizes and transfer syntax
 * UIDs. Most tests loop over a table that pairs a value with its expected result, and print the
 * entry on failure so that the failing row can be found. Refused input is checked through
 * ExpectMorvaneError with the expected error code and, in some tests, the message too. Where a
 * conversion also logs, a LogCapture has to exist before the call so that its lines can be
 * counted. The default DICOM encoding is state that outlives a single call, so the test that
 * changes it puts it back at the end.
 */
#include "DicomEncoding.h"
#include "DicomTransferSyntax.h"
#include "ResourceType.h"
#include "ServerEnumerations.h"
#include "ValueRepresentation.h"

#include "ExpectThrows.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Morvane;

namespace
{
  // Every member's text, and the text read back when the enumeration has a parser.
  template <typename Enumeration, typename Parse>
  void ExpectRoundTrips(const std::vector<std::pair<int, std::string>>& table, Parse parse)
  {
    // Entries are plain numbers that get cast to the enumeration, so a table fixes the numeric
    // values as well as the texts. Renumbering a member fails here even if its text stays the
    // same.
    for (const auto& entry : table)
    {
      const Enumeration value = static_cast<Enumeration>(entry.first);
      EXPECT_EQ(entry.second, EnumerationToString(value)) << entry.first;
      // The parser is given the table's text, not the string returned on the line before, so each
      // direction is checked on its own and a wrong text cannot hide behind a parser that accepts
      // it.
      EXPECT_EQ(value, parse(entry.second)) << entry.second;
    }
  }

  // One-way variant of the helper above, for enumerations whose text is checked without reading it
  // back.
  template <typename Enumeration>
  void ExpectTexts(const std::vector<std::pair<int, std::string>>& table)
  {
    for (const auto& entry : table)
    {
      EXPECT_EQ(entry.second, EnumerationToString(static_cast<Enumeration>(entry.first)))
        << entry.first;
    }
  }
}

TEST(OtherEnumerations, TextsConvertBothWays)
{
  // Only the enumeration type is spelled out; the type of the parser is deduced from the function
  // passed last.
  ExpectRoundTrips<RequestOrigin>({{0, "Unknown"},
                                   {1, "DicomProtocol"},
                                   {2, "RestApi"},
                                   {3, "Plugins"},
                                   {4, "Lua"},
                                   {5, "WebDav"}},
                                  StringToRequestOrigin);
  ExpectRoundTrips<JobState>(
    {{0, "Pending"}, {1, "Running"}, {2, "Success"}, {3, "Failure"}, {4, "Paused"}, {5, "Retry"}},
    StringToJobState);
  ExpectRoundTrips<DicomToJsonFormat>({{0, "Full"}, {1, "Short"}, {2, "Simplify"}},
                                      StringToDicomToJsonFormat);
  ExpectRoundTrips<DicomVersion>({{0, "2008"}, {1, "2017c"}, {2, "2021b"}, {3, "2023b"}},
                                 StringToDicomVersion);
  ExpectRoundTrips<ModalityManufacturer>({{0, "Generic"},
                                          {1, "GenericNoWildcardInDates"},
                                          {2, "GenericNoUniversalWildcard"},
                                          {3, "Vitrea"},
                                          {4, "GE"}},
                                         StringToModalityManufacturer);
  ExpectRoundTrips<PhotometricInterpretation>({{0, "ARGB"},
                                               {1, "CMYK"},
                                               {2, "HSV"},
                                               {3, "MONOCHROME1"},
                                               {4, "MONOCHROME2"},
                                               {5, "PALETTE COLOR"},
                                               {6, "RGB"},
                                               {7, "YBR_FULL"},
                                               {8, "YBR_FULL_422"},
                                               {9, "YBR_PARTIAL_420"},
                                               {10, "YBR_PARTIAL_422"},
                                               {11, "YBR_ICT"},
                                               {12, "YBR_RCT"}},
                                              StringToPhotometricInterpretation);
  // Numbering starts at 1 here, as it does for ImageFormat below. Zero is no member of either
  // table, and the next test expects it to be refused for ResourceType.
  ExpectRoundTrips<ResourceType>({{1, "Patient"}, {2, "Study"}, {3, "Series"}, {4, "Instance"}},
                                 StringToResourceType);
  ExpectRoundTrips<ImageFormat>({{1, "Png"}}, StringToImageFormat);
  // The texts are the names of the encodings, not the DICOM terms: 2 gives "Latin1", while the
  // term for the same member is "ISO_IR 100" and goes through GetDicomSpecificCharacterSet. The
  // last number is 17, so 18 serves elsewhere as the first invalid value.
  ExpectRoundTrips<Encoding>({{0, "Ascii"},
                              {1, "Utf8"},
                              {2, "Latin1"},
                              {3, "Latin2"},
                              {4, "Latin3"},
                              {5, "Latin4"},
                              {6, "Latin5"},
                              {7, "Cyrillic"},
                              {8, "Windows1251"},
                              {9, "Arabic"},
                              {10, "Greek"},
                              {11, "Hebrew"},
                              {12, "Thai"},
                              {13, "Japanese"},
                              {14, "Chinese"},
                              {15, "JapaneseKanji"},
                              {16, "Korean"},
                              {17, "SimplifiedChinese"}},
                             StringToEncoding);

  ExpectTexts<DicomRequestType>({{0, "Echo"},
                                 {1, "Find"},
                                 {2, "FindWorklist"},
                                 {3, "Get"},
                                 {4, "Move"},
                                 {5, "Store"},
                                 {6, "N-ACTION"},
                                 {7, "N-EVENT-REPORT"}});
  ExpectTexts<Endianness>({{0, "Unknown endianness"}, {1, "Big-endian"}, {2, "Little-endian"}});
  // Kept out of the round-trip table because it converts one way only: the member has the text
  // "Unknown", but StringToPhotometricInterpretation refuses that text.
  EXPECT_STREQ("Unknown", EnumerationToString(PhotometricInterpretation_Unknown));
}

TEST(OtherEnumerations, ValuesOutsideTheTablesAndUnknownTextsAreRefused)
{
  // Most of the numeric cases sit just outside a table above: RequestOrigin ends at 5, so 6 is
  // tried, and JobState starts at 0, so -1 is tried. The texts miss an accepted one by case, by
  // spelling or by being empty. Encoding_Windows1251 is a valid member with a text, yet it has no
  // specific character set and is refused for that reason.
  const std::vector<std::function<void()>> calls = {
    [] { EnumerationToString(static_cast<RequestOrigin>(6)); },
    [] { EnumerationToString(static_cast<JobState>(-1)); },
    [] { EnumerationToString(static_cast<ResourceType>(0)); },
    [] { EnumerationToString(static_cast<ImageFormat>(2)); },
    [] { EnumerationToString(static_cast<DicomRequestType>(8)); },
    [] { EnumerationToString(static_cast<Encoding>(18)); },
    [] { EnumerationToString(static_cast<PixelFormat>(0)); },
    [] { EnumerationToString(PixelFormat_RGBA64); },  // a size but no text
    [] { StringToJobState("pending"); },              // case matters
    [] { StringToRequestOrigin(""); },
    [] { StringToDicomToJsonFormat("full"); },
    [] { StringToPhotometricInterpretation("Unknown"); },
    [] { StringToPhotometricInterpretation("rgb"); },
    [] { StringToImageFormat("JPEG"); },
    [] { StringToEncoding("UTF-8"); },
    [] { GetDicomSpecificCharacterSet(Encoding_Windows1251); },
  };
  for (size_t i = 0; i < calls.size(); i++)
  {
    // The lambdas carry no name, so the index is attached to any failure reported inside
    // ExpectMorvaneError. It counts from zero: 7 points at the PixelFormat_RGBA64 call.
    SCOPED_TRACE(i);
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange, calls[i]);
  }
}

TEST(OtherEnumerations, ParsersThatSayWhatTheyRefused)
{
  // Has to be in place before the first refused call, because the error lines are counted at the
  // end.
  LogCapture log;
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, "Invalid resource type 'Frames'",
                     [] { StringToResourceType("Frames"); });
  // Differs from the accepted "2017c" only in the case of its last letter, so the comparison is
  // case-sensitive.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     "Unknown specific version of the DICOM standard: 2017C",
                     [] { StringToDicomVersion("2017C"); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, "Unknown modality manufacturer: \"generic\"",
                     [] { StringToModalityManufacturer("generic"); });
  // This text is the beginning of valid UIDs such as 1.2.840.10008.1.2.4.50, which shows that a
  // UID has to match in full.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, "Unknown transfer syntax: 1.2.840.10008.1.2.4",
                     [] { GetTransferSyntax("1.2.840.10008.1.2.4"); });
  // The second argument asks for an exception. With false, the same text gives
  // ValueRepresentation_NotSupported instead, as a later test checks.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     "Unsupported value representation encountered: XX",
                     [] { StringToValueRepresentation("XX", true); });
  // One error line for each of the five refusals above: throwing does not replace logging, and no
  // call logs twice.
  EXPECT_EQ(5u, log.Errors().size());
}

TEST(OtherEnumerations, ResourceTypesAcceptEveryCaseAndPluralAndWalkTheLevels)
{
  // "Image" and "images" are accepted as other names for the instance level, next to "instance"
  // and "Instances". Case is ignored throughout, even when mixed as in "SeRiEs".
  const std::vector<std::pair<std::string, ResourceType>> names = {
    {"patient", ResourceType_Patient},   {"PATIENTS", ResourceType_Patient},
    {"Study", ResourceType_Study},       {"studies", ResourceType_Study},
    {"SeRiEs", ResourceType_Series},     {"instance", ResourceType_Instance},
    {"images", ResourceType_Instance},   {"Image", ResourceType_Instance},
    {"Instances", ResourceType_Instance}};
  for (const auto& name : names)
  {
    EXPECT_EQ(name.second, StringToResourceType(name.first)) << name.first;
  }

  // One row for each level of the hierarchy, from patient down to instance, with the texts
  // expected from two different functions.
  struct Level
  {
    ResourceType type;
    const char* queryRetrieve;
    const char* texts[4];  // singular lower, singular capitalised, plural lower, plural capitalised
  };
  // Two rows are irregular. "series" is the same word in singular and plural, and the
  // query/retrieve name of an instance is "IMAGE" although its other texts say "instance".
  const Level levels[] = {
    {ResourceType_Patient, "PATIENT", {"patient", "Patient", "patients", "Patients"}},
    {ResourceType_Study, "STUDY", {"study", "Study", "studies", "Studies"}},
    {ResourceType_Series, "SERIES", {"series", "Series", "series", "Series"}},
    {ResourceType_Instance, "IMAGE", {"instance", "Instance", "instances", "Instances"}}};
  for (const Level& level : levels)
  {
    EXPECT_STREQ(level.queryRetrieve, ResourceTypeToDicomQueryRetrieveLevel(level.type));
    // The first flag asks for the plural and the second for a capital letter, so the four calls
    // run through the texts array in order: (false, false) is index 0 and (true, true) is index 3.
    EXPECT_STREQ(level.texts[0], GetResourceTypeText(level.type, false, false));
    EXPECT_STREQ(level.texts[1], GetResourceTypeText(level.type, false, true));
    EXPECT_STREQ(level.texts[2], GetResourceTypeText(level.type, true, false));
    EXPECT_STREQ(level.texts[3], GetResourceTypeText(level.type, true, true));
  }

  EXPECT_EQ(ResourceType_Study, GetChildResourceType(ResourceType_Patient));
  EXPECT_EQ(ResourceType_Instance, GetChildResourceType(ResourceType_Series));
  EXPECT_EQ(ResourceType_Patient, GetParentResourceType(ResourceType_Study));
  EXPECT_EQ(ResourceType_Series, GetParentResourceType(ResourceType_Instance));
  // The hierarchy has two ends: an instance has no child and a patient has no parent. Both throw
  // rather than return a special value, so code that walks the levels must stop before going past
  // either end.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { GetChildResourceType(ResourceType_Instance); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { GetParentResourceType(ResourceType_Patient); });

  // "Above" means closer to the patient. Study is above Series, Series counts as equal to itself,
  // and Series is not above Study.
  EXPECT_TRUE(IsResourceLevelAboveOrEqual(ResourceType_Study, ResourceType_Series));
  EXPECT_TRUE(IsResourceLevelAboveOrEqual(ResourceType_Series, ResourceType_Series));
  EXPECT_FALSE(IsResourceLevelAboveOrEqual(ResourceType_Series, ResourceType_Study));
  // An invalid first level simply gives false, while an invalid second level, as in the next
  // check, throws. Callers cannot rely on an exception to catch a bad first argument.
  EXPECT_FALSE(IsResourceLevelAboveOrEqual(static_cast<ResourceType>(0), ResourceType_Instance));
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [] {
    IsResourceLevelAboveOrEqual(ResourceType_Patient, static_cast<ResourceType>(5));
  });

  EXPECT_EQ(DicomModule_Patient, GetModule(ResourceType_Patient));
  EXPECT_EQ(DicomModule_Study, GetModule(ResourceType_Study));
  EXPECT_EQ(DicomModule_Series, GetModule(ResourceType_Series));
  // Only the three upper levels have a module here; asking for that of an instance is an error.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [] { GetModule(ResourceType_Instance); });
}

TEST(OtherEnumerations, EncodingsAndTheirSpecificCharacterSets)
{
  // Holds each encoding of the first test's table except Windows1251, which has no term. That
  // leaves 17 of the 18 members.
  const std::vector<std::pair<Encoding, std::string>> terms = {
    {Encoding_Ascii, "ISO_IR 6"},
    {Encoding_Utf8, "ISO_IR 192"},
    {Encoding_Latin1, "ISO_IR 100"},
    {Encoding_Latin2, "ISO_IR 101"},
    {Encoding_Latin3, "ISO_IR 109"},
    {Encoding_Latin4, "ISO_IR 110"},
    {Encoding_Latin5, "ISO_IR 148"},
    {Encoding_Cyrillic, "ISO_IR 144"},
    {Encoding_Arabic, "ISO_IR 127"},
    {Encoding_Greek, "ISO_IR 126"},
    {Encoding_Hebrew, "ISO_IR 138"},
    {Encoding_Thai, "ISO_IR 166"},
    {Encoding_Japanese, "ISO_IR 13"},
    {Encoding_Chinese, "GB18030"},
    {Encoding_JapaneseKanji, "ISO 2022 IR 87"},
    {Encoding_Korean, "ISO 2022 IR 149"},
    {Encoding_SimplifiedChinese, "ISO 2022 IR 58"}};
  for (const auto& term : terms)
  {
    EXPECT_EQ(term.second, GetDicomSpecificCharacterSet(term.first));
    // Starts from the one encoding missing from the table, so if GetDicomEncoding returned true
    // without writing its output, the comparison below would fail instead of passing by chance.
    Encoding read = Encoding_Windows1251;
    ASSERT_TRUE(GetDicomEncoding(read, term.second)) << term.second;
    EXPECT_EQ(term.first, read) << term.second;
  }

  // StringToEncoding ignores case, unlike StringToJobState. It still needs the right spelling:
  // "UTF-8" is refused above because the name is "Utf8".
  EXPECT_EQ(Encoding_Latin1, StringToEncoding("latin1"));

  // Shows how loosely terms are read: surrounding spaces, lower case and underscores in place of
  // spaces are accepted. Some encodings can be reached by both an "ISO_IR" and an "ISO 2022 IR"
  // form, so "ISO_2022_IR_100" and "iso_ir_100" both give Latin1.
  const std::vector<std::pair<std::string, Encoding>> variants = {
    {"  iso_ir_100 ", Encoding_Latin1},
    {"ISO 2022 IR 6", Encoding_Ascii},
    {"ISO_2022_IR_100", Encoding_Latin1},
    {"iso 2022 ir 13", Encoding_Japanese},
    {"gbk", Encoding_Chinese},
    {"ISO_2022_IR_149", Encoding_Korean}};
  for (const auto& variant : variants)
  {
    Encoding read = Encoding_Windows1251;
    EXPECT_TRUE(GetDicomEncoding(read, variant.first)) << variant.first;
    EXPECT_EQ(variant.second, read) << variant.first;
  }

  // Near misses that the loose reading must not let through. "ISO_IR 1000" starts with the valid
  // "ISO_IR 100", so a prefix is not enough, and "ISO 2022 IR 192" fails although "ISO_IR 192" is
  // Utf8, so the two forms are not interchangeable for each number.
  for (const std::string text : {"", "ISO_IR 99", "ISO 2022 IR 192", "UTF-8", "ISO_IR 1000"})
  {
    // A failed lookup must not touch the output, which lets a caller preset a fallback and ignore
    // the result.
    Encoding read = Encoding_Thai;
    EXPECT_FALSE(GetDicomEncoding(read, text)) << text;
    EXPECT_EQ(Encoding_Thai, read) << "left untouched";
  }
}

TEST(OtherEnumerations, TheDefaultEncodingIsLatin1UntilSetAndEachChangeIsLogged)
{
  // Depends on nothing else in the same process having changed the default before this test runs.
  EXPECT_EQ(Encoding_Latin1, GetDefaultDicomEncoding());
  LogCapture log;
  SetDefaultDicomEncoding(Encoding_Utf8);
  EXPECT_EQ(Encoding_Utf8, GetDefaultDicomEncoding());
  // A refused value must neither change the default nor log a change. The next line checks the
  // first point, and the list of exactly two messages below checks the second.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { SetDefaultDicomEncoding(static_cast<Encoding>(18)); });
  EXPECT_EQ(Encoding_Utf8, GetDefaultDicomEncoding());
  // Puts back the initial default, since the setting would otherwise carry over into whatever runs
  // next. It is logged like any other change, which is why the second expected message names
  // Latin1.
  SetDefaultDicomEncoding(Encoding_Latin1);
  EXPECT_EQ((std::vector<std::string>{"Default encoding for DICOM was changed to: Utf8",
                                      "Default encoding for DICOM was changed to: Latin1"}),
            log.Infos());
}

TEST(OtherEnumerations, ObsoleteManufacturersMapToTheGenericOnesWithAWarning)
{
  const std::vector<std::pair<std::string, ModalityManufacturer>> obsolete = {
    {"AgfaImpax", ModalityManufacturer_GenericNoWildcardInDates},
    {"SyngoVia", ModalityManufacturer_GenericNoWildcardInDates},
    {"EFilm2", ModalityManufacturer_Generic},
    {"MedInria", ModalityManufacturer_Generic},
    {"ClearCanvas", ModalityManufacturer_Generic},
    {"Dcm4Chee", ModalityManufacturer_Generic}};
  for (const auto& entry : obsolete)
  {
    // A new capture for each name keeps the count at one; a shared one would gather the warnings
    // of earlier entries.
    LogCapture log;
    EXPECT_EQ(entry.second, StringToModalityManufacturer(entry.first));
    const std::vector<std::string> warnings = log.WarningLines();
    // Stops the test here if there is no warning, because warnings[0] is read below.
    ASSERT_EQ(1u, warnings.size());
    // The suggested replacement is the text of the mapped member, so "AgfaImpax" is told to become
    // "GenericNoWildcardInDates".
    const std::string expected =
      std::string("The \"") + entry.first +
      "\" manufacturer is now obsolete. To guarantee "
      "compatibility with future Morvane releases, you should replace it by \"" +
      EnumerationToString(entry.second) + "\" in your configuration file.";
    // Searches inside the line rather than comparing all of it, so other text around the message
    // does not matter.
    EXPECT_NE(std::string::npos, warnings[0].find(expected)) << warnings[0];
  }
}

TEST(OtherEnumerations, PixelFormatsAndTheirSizes)
{
  // Sizes are in bytes for the whole pixel, over all its channels: RGB48 has three 16-bit channels
  // and takes 6 bytes, while Grayscale16 takes 2.
  const struct
  {
    PixelFormat format;
    const char* text;
    unsigned int bytes;
  } formats[] = {{PixelFormat_RGB24, "RGB24", 3},
                 {PixelFormat_RGBA32, "RGBA32", 4},
                 {PixelFormat_Grayscale8, "Grayscale (unsigned 8bpp)", 1},
                 {PixelFormat_Grayscale16, "Grayscale (unsigned 16bpp)", 2},
                 {PixelFormat_SignedGrayscale16, "Grayscale (signed 16bpp)", 2},
                 {PixelFormat_Float32, "Grayscale (float 32bpp)", 4},
                 {PixelFormat_BGRA32, "BGRA32", 4},
                 {PixelFormat_Grayscale32, "Grayscale (unsigned 32bpp)", 4},
                 {PixelFormat_RGB48, "RGB48", 6},
                 {PixelFormat_Grayscale64, "Grayscale (unsigned 64bpp)", 8}};
  for (const auto& format : formats)
  {
    EXPECT_STREQ(format.text, EnumerationToString(format.format));
    EXPECT_EQ(format.bytes, GetBytesPerPixel(format.format));
  }
  // Checked apart from the table because this format has a size but no text: EnumerationToString
  // throws for it, as an earlier test expects.
  EXPECT_EQ(8u, GetBytesPerPixel(PixelFormat_RGBA64));
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { GetBytesPerPixel(static_cast<PixelFormat>(12)); });
}

TEST(OtherEnumerations, StorageCommitmentReasonsNeverFail)
{
  // Unlike the other enumerations here, a number without a text of its own, such as 1 below, gives
  // a general text instead of an exception. Any code received from a peer can therefore be printed
  // without a check beforehand.
  EXPECT_STREQ("Success", EnumerationToString(StorageCommitmentFailureReason_Success));
  // 305 is decimal and equals 0x0131, whereas the next case is written in hexadecimal.
  EXPECT_STREQ("The Transaction UID of the Storage Commitment Request is already in use",
               EnumerationToString(static_cast<StorageCommitmentFailureReason>(305)));
  EXPECT_STREQ(
    "The SCP does not currently have enough resources to store the requested SOP "
    "Instance(s)",
    EnumerationToString(static_cast<StorageCommitmentFailureReason>(0x0213)));
  EXPECT_STREQ("Unknown failure reason",
               EnumerationToString(static_cast<StorageCommitmentFailureReason>(1)));
}

TEST(OtherEnumerations, ValueRepresentationsAndWhichAreBinary)
{
  // Searched with find for two-letter names. The spaces between entries keep a name from matching
  // across two neighbours, such as the end of "AT" and the start of "FL".
  const std::string binary = "AT FL FD OB OD OF OL OW SL SQ SS UL UN US";
  // The order matters, since the position gives the numeric value: "AE" is expected to be 1 and
  // "UT", the last of 31, to be 31. A new entry must be put at the place of its number, not just
  // appended.
  const std::vector<std::string> names = {
    "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT", "OB", "OD", "OF", "OL",
    "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT"};
  for (size_t i = 0; i < names.size(); i++)
  {
    const ValueRepresentation vr = static_cast<ValueRepresentation>(i + 1);
    EXPECT_EQ(names[i], EnumerationToString(vr));
    EXPECT_EQ(vr, StringToValueRepresentation(names[i], true));
    EXPECT_EQ(binary.find(names[i]) != std::string::npos, IsBinaryValueRepresentation(vr))
      << names[i];
  }
  EXPECT_STREQ("Not supported", EnumerationToString(ValueRepresentation_NotSupported));
  // NotSupported has a text but is neither binary nor textual, so the question is refused, as it
  // is for the invalid value 0.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { IsBinaryValueRepresentation(ValueRepresentation_NotSupported); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { IsBinaryValueRepresentation(static_cast<ValueRepresentation>(0)); });

  // With false as second argument, an unknown text is no failure: the result is NotSupported and
  // the message goes to the info level, leaving the errors empty. "ae" is unknown too, because
  // case matters.
  LogCapture log;
  EXPECT_EQ(ValueRepresentation_NotSupported, StringToValueRepresentation("XX", false));
  EXPECT_EQ(ValueRepresentation_NotSupported, StringToValueRepresentation("ae", false));
  EXPECT_EQ((std::vector<std::string>{"Unsupported value representation encountered: XX",
                                      "Unsupported value representation encountered: ae"}),
            log.Infos());
  EXPECT_TRUE(log.Errors().empty());
}

TEST(OtherEnumerations, TransferSyntaxesAndTheirUids)
{
  std::set<DicomTransferSyntax> all;
  GetAllDicomTransferSyntaxes(all);
  ASSERT_EQ(42u, all.size());

  // Listed by number and compared through the implicit conversion of the enumeration to int. Each
  // syntax is checked against this set, so one that is wrongly reported as retired fails just like
  // one that is missed.
  const std::set<int> retired = {6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 40, 41};
  std::set<std::string> uids;
  for (DicomTransferSyntax syntax : all)
  {
    const std::string uid = GetTransferSyntaxUid(syntax);
    // Collected in a set so that a UID shared by two members would shrink it below 42.
    uids.insert(uid);
    EXPECT_EQ(syntax, GetTransferSyntax(uid));
    EXPECT_EQ(retired.count(syntax) == 1, IsRetiredTransferSyntax(syntax)) << uid;
  }
  EXPECT_EQ(42u, uids.size()) << "every member has its own UID";

  // The loop above would still pass if two members had swapped UIDs in both directions. These
  // fixed pairs tie numbers to actual UIDs, including the first and last members and places where
  // the UID jumps, as from 20 (.66) to 21 (.70).
  const std::vector<std::pair<int, std::string>> anchors = {
    {0, "1.2.840.10008.1.2"},        {1, "1.2.840.10008.1.2.1"},
    {2, "1.2.840.10008.1.2.1.99"},   {3, "1.2.840.10008.1.2.2"},
    {4, "1.2.840.10008.1.2.4.50"},   {20, "1.2.840.10008.1.2.4.66"},
    {21, "1.2.840.10008.1.2.4.70"},  {29, "1.2.840.10008.1.2.4.95"},
    {30, "1.2.840.10008.1.2.4.100"}, {38, "1.2.840.10008.1.2.4.108"},
    {39, "1.2.840.10008.1.2.5"},     {40, "1.2.840.10008.1.2.6.1"},
    {41, "1.2.840.10008.1.2.6.2"}};
  for (const auto& anchor : anchors)
  {
    EXPECT_EQ(anchor.second, GetTransferSyntaxUid(static_cast<DicomTransferSyntax>(anchor.first)));
  }

  DicomTransferSyntax syntax = DicomTransferSyntax_XML;
  // The trailing space makes this a different text: the lookup does not trim. It reports failure
  // by its result and leaves the output alone, whereas GetTransferSyntax throws.
  EXPECT_FALSE(LookupTransferSyntax(syntax, "1.2.840.10008.1.2 "));
  EXPECT_EQ(DicomTransferSyntax_XML, syntax);
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { GetTransferSyntaxUid(static_cast<DicomTransferSyntax>(42)); });
}
