/*
 * Checks DICOM tags and the paths that lead to tags inside nested sequences. A path is a prefix of
 * levels, each a sequence tag with a fixed index or the universal [*], followed by a final tag
 * outside the prefix. Most tests are tables: a text goes through Parse, and the result is read
 * back with Format and the accessors or compared with an expected error. The matching test then
 * sets patterns, which may hold [*], against paths whose indexes are fixed.
 */
#include "DicomPath.h"
#include "DicomTagConstants.h"

#include "ExpectThrows.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Morvane;

TEST(DicomTag, FormatsAsTextAndOnAStreamWithoutDisturbingTheStream)
{
  EXPECT_EQ("0010,0020", DICOM_TAG_PATIENT_ID.Format());
  EXPECT_EQ("7fe0,0010", DICOM_TAG_PIXEL_DATA.Format());

  std::ostringstream stream;
  // Uppercase is set to show that the tag ignores the stream's flags and still prints abcd. The
  // second 255 shows that the stream is left in decimal; a leftover hex flag would print FF.
  stream << std::uppercase << 255 << " ";
  DicomTag(0xabcd, 0x000e).FormatStream(stream);
  stream << " " << 255 << " " << DicomTag(0x0008, 0x1150);
  EXPECT_EQ("255 (abcd,000e) 255 (0008,1150)", stream.str());
}

TEST(DicomTag, ParsesHexadecimalForms)
{
  // Each half needs exactly four hexadecimal digits, with a comma, a hyphen or nothing between
  // them. The parser does not trim: a trailing blank is refused, and so is a ninth digit.
  const struct
  {
    const char* text;
    bool accepted;
  } cases[] = {{"0010,0020", true},   {"0010-0020", true}, {"00100020", true},
               {"0010,0020 ", false}, {"10,20", false},    {"0010;0020", false},
               {"0010,002g", false},  {"", false},         {"0010,00200", false},
               {"001000200", false}};
  for (const auto& entry : cases)
  {
    // A value that none of the texts produces, so a refused text can be seen to leave the tag
    // untouched.
    DicomTag tag(1, 2);
    EXPECT_EQ(entry.accepted, DicomTag::ParseHexadecimal(tag, entry.text)) << entry.text;
    EXPECT_EQ(entry.accepted ? DicomTag(0x0010, 0x0020) : DicomTag(1, 2), tag) << entry.text;
  }
  DicomTag tag(0, 0);
  // Upper-case digits are accepted, although formatting writes lower case.
  ASSERT_TRUE(DicomTag::ParseHexadecimal(tag, "7FE0,0010"));
  EXPECT_EQ(DICOM_TAG_PIXEL_DATA, tag);
}

TEST(DicomTag, ModulesInsertTheirTagsOnce)
{
  // The number of distinct tags expected for each module. Adding a tag to a module means changing
  // its count here and the total below.
  const std::vector<std::pair<DicomModule, size_t>> sizes = {{DicomModule_Patient, 20},
                                                             {DicomModule_Study, 17},
                                                             {DicomModule_Series, 27},
                                                             {DicomModule_Instance, 22}};
  std::set<DicomTag> all;
  for (const auto& module : sizes)
  {
    std::set<DicomTag> tags;
    DicomTag::AddTagsForModule(tags, module.first);
    EXPECT_EQ(module.second, tags.size()) << module.first;
    DicomTag::AddTagsForModule(tags, module.first);
    EXPECT_EQ(module.second, tags.size()) << "tags already present stay once";
    all.insert(tags.begin(), tags.end());
  }
  // 20 + 17 + 27 + 22 = 86, so the union reaches this size only if the modules share no tag.
  EXPECT_EQ(86u, all.size()) << "no tag in two modules";

  std::set<DicomTag> patient;
  DicomTag::AddTagsForModule(patient, DicomModule_Patient);
  EXPECT_EQ(1u, patient.count(DICOM_TAG_PATIENT_ID));
  EXPECT_EQ(1u, patient.count(DicomTag(0x0012, 0x0062)));
  std::set<DicomTag> instance;
  DicomTag::AddTagsForModule(instance, DicomModule_Instance);
  EXPECT_EQ(1u, instance.count(DICOM_TAG_SOP_INSTANCE_UID));
  EXPECT_EQ(1u, instance.count(DicomTag(0xfffa, 0xfffa)));

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [] {
    std::set<DicomTag> tags;
    // The cast makes a value that is none of the four modules; it must be refused, not ignored.
    DicomTag::AddTagsForModule(tags, static_cast<DicomModule>(4));
  });
}

TEST(DicomPath, ParsesAndFormatsNestedLevels)
{
  // Levels counts the prefix only, so a lone tag has 0. Format gives one canonical form:
  // "0008,1111 [ 2 ] . 0040-A730[0].00080100" loses its blanks, gains parentheses and commas, and
  // has its digits in lower case. The last index, 18446744073709551615, is 2^64 - 1, the largest
  // 64-bit value, and must survive unchanged.
  const struct
  {
    const char* text;
    const char* formatted;
    size_t levels;
    bool universal;
  } cases[] = {{"0010,0020", "(0010,0020)", 0, false},
               {" (0010,0020) ", "(0010,0020)", 0, false},
               {"(0008,1111)[*].(0008,1150)", "(0008,1111)[*].(0008,1150)", 1, true},
               {"0008,1111[1].0008,1150", "(0008,1111)[1].(0008,1150)", 1, false},
               {"0008,1111 [ 2 ] . 0040-A730[0].00080100",
                "(0008,1111)[2].(0040,a730)[0].(0008,0100)", 2, false},
               {"(0008,1115)[0].(0008,1140)[*].(0008,1155)[7].(0008,1150)",
                "(0008,1115)[0].(0008,1140)[*].(0008,1155)[7].(0008,1150)", 3, true},
               {"0008,1111[18446744073709551615].0008,1150",
                "(0008,1111)[18446744073709551615].(0008,1150)", 1, false}};
  for (const auto& entry : cases)
  {
    const DicomPath path = DicomPath::Parse(entry.text);
    EXPECT_EQ(entry.formatted, path.Format()) << entry.text;
    EXPECT_EQ(entry.levels, path.GetPrefixLength()) << entry.text;
    EXPECT_EQ(entry.universal, path.HasUniversal()) << entry.text;
    EXPECT_EQ(entry.formatted, DicomPath::Parse(path.Format()).Format()) << "round trip";
  }

  const DicomPath path = DicomPath::Parse("(0008,1115)[0].(0008,1140)[*].(0008,1155)");
  // Levels are numbered from 0 at the outermost sequence.
  EXPECT_EQ(DicomTag(0x0008, 0x1115), path.GetPrefixTag(0));
  EXPECT_EQ(0u, path.GetPrefixIndex(0));
  EXPECT_TRUE(path.IsPrefixUniversal(1));
  EXPECT_EQ(DICOM_TAG_REFERENCED_SOP_INSTANCE_UID, path.GetFinalTag());
}

TEST(DicomPath, RefusesMalformedTextsWithTheirReason)
{
  // A faulty index or parent level gives ParameterOutOfRange, an unreadable tag UnknownDicomTag.
  // The tag message depends on the parentheses: a bare PatientID is reported as not parsable
  // without DCMTK, (PatientID) simply as not parsable. 99999999999999999999 exceeds 2^64 - 1 and
  // must be refused, not wrapped to a smaller index.
  const struct
  {
    const char* text;
    ErrorCode code;
    const char* details;
  } cases[] = {
    {"0008,1111.0008,1150", ErrorCode_ParameterOutOfRange, "Parent path doesn't contain an index"},
    {" [1].0008,1150", ErrorCode_ParameterOutOfRange, "Parent path doesn't contain a tag"},
    {"0008,1111[1.0008,1150", ErrorCode_ParameterOutOfRange,
     "Parent path doesn't contain the end of the index"},
    {"0008,1111[1]x.0008,1150", ErrorCode_ParameterOutOfRange,
     "Parent path doesn't contain the end of the index"},
    {"0008,1111[-3].0008,1150", ErrorCode_ParameterOutOfRange, "Negative index in parent path: -3"},
    {"0008,1111[a].0008,1150", ErrorCode_ParameterOutOfRange,
     "Not a valid index in parent path: [a]"},
    {"0008,1111[ 1 2 ].0008,1150", ErrorCode_ParameterOutOfRange,
     "Not a valid index in parent path: [1 2 ]"},
    {"0008,1111[].0008,1150", ErrorCode_ParameterOutOfRange,
     "Not a valid index in parent path: []"},
    {"0008,1111[99999999999999999999].0008,1150", ErrorCode_ParameterOutOfRange,
     "Not a valid index in parent path: [99999999999999999999]"},
    {"0008,1111[1].", ErrorCode_UnknownDicomTag, "Cannot parse tag without DCMTK: "},
    {"", ErrorCode_UnknownDicomTag, "Cannot parse tag without DCMTK: "},
    {"PatientID", ErrorCode_UnknownDicomTag, "Cannot parse tag without DCMTK: PatientID"},
    {"(PatientID)", ErrorCode_UnknownDicomTag, "Cannot parse tag: (PatientID)"},
    {"(0008,1111)[1].(0010,00)", ErrorCode_UnknownDicomTag, "Cannot parse tag: (0010,00)"},
    {"(0008,111)[1].0010,0020", ErrorCode_UnknownDicomTag, "Cannot parse tag: (0008,111)"}};
  for (const auto& entry : cases)
  {
    // Names the text in any failure, since the check is made inside a helper shared by all rows.
    SCOPED_TRACE(entry.text);
    ExpectMorvaneError(entry.code, entry.details, [&] { DicomPath::Parse(entry.text); });
  }
}

TEST(DicomPath, LevelsOutsideThePrefixAndIndexesOfUniversalLevels)
{
  // Level 0 gets the fixed index 3 and level 1 becomes universal, so 2 is the first level outside
  // the prefix.
  DicomPath path(DicomTag(0x0008, 0x1111), 3, DICOM_TAG_REFERENCED_SOP_CLASS_UID);
  path.AddUniversalTagToPrefix(DicomTag(0x0040, 0xa730));
  ASSERT_EQ(2u, path.GetPrefixLength());

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { path.GetPrefixTag(2); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { path.IsPrefixUniversal(2); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { path.GetPrefixIndex(2); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { path.SetPrefixIndex(2, 0); });
  // Level 1 exists but is universal and so has no index to return. That is a different error from
  // a level out of range; callers should ask IsPrefixUniversal first.
  ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { path.GetPrefixIndex(1); });

  // Giving a universal level an index makes it a fixed one, and with it goes the path's only [*].
  path.SetPrefixIndex(1, 5);
  EXPECT_FALSE(path.HasUniversal());
  EXPECT_EQ("(0008,1111)[3].(0040,a730)[5].(0008,1150)", path.Format());

  // This constructor alternates tags and indexes; the one below takes them as two parallel lists.
  // Both must build the same path.
  const DicomPath three(DicomTag(1, 1), 0, DicomTag(2, 2), 1, DicomTag(3, 3), 2, DicomTag(4, 4));
  EXPECT_EQ("(0001,0001)[0].(0002,0002)[1].(0003,0003)[2].(0004,0004)", three.Format());
  EXPECT_EQ(three.Format(),
            DicomPath({DicomTag(1, 1), DicomTag(2, 2), DicomTag(3, 3)}, {0, 1, 2}, DicomTag(4, 4))
              .Format());
  // Two indexes for one tag: the parallel lists must have the same length.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [] {
    DicomPath({DicomTag(1, 1)}, {0, 1}, DicomTag(4, 4));
  });
}

TEST(DicomPath, PatternsMatchTheirPathsAndWhatLiesInsideTheSequencesTheyName)
{
  // [*] accepts any index, a fixed index only itself. A pattern may end before the path does: its
  // final tag then has to equal the sequence tag at that level, and the rest is ignored. So
  // (0008,1111)[*].(0040,a730) matches (0008,1111)[0].(0040,a730)[2].(0008,0100): level 0 through
  // [*], the final tag against level 1. A pattern longer than the path does not match.
  const struct
  {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {{"(0008,1111)[*].(0008,1150)", "(0008,1111)[3].(0008,1150)", true},
               {"(0008,1111)[*].(0008,1150)", "(0008,1112)[3].(0008,1150)", false},
               {"(0008,1111)[3].(0008,1150)", "(0008,1111)[3].(0008,1150)", true},
               {"(0008,1111)[2].(0008,1150)", "(0008,1111)[3].(0008,1150)", false},
               {"(0008,1111)[*].(0008,1150)", "(0008,1111)[3].(0008,1155)", false},
               {"(0008,1111)", "(0008,1111)[3].(0008,1150)", true},
               {"(0008,1111)", "(0008,1111)[0].(0040,a730)[2].(0008,0100)", true},
               {"(0008,1111)[*].(0040,a730)", "(0008,1111)[0].(0040,a730)[2].(0008,0100)", true},
               {"(0008,1111)[*].(0040,a731)", "(0008,1111)[0].(0040,a730)[2].(0008,0100)", false},
               {"(0008,1112)", "(0008,1111)[3].(0008,1150)", false},
               {"(0008,1111)[*].(0008,1150)", "(0008,1150)", false},
               {"(0010,0020)", "(0010,0020)", true}};
  for (const auto& entry : cases)
  {
    EXPECT_EQ(entry.matches,
              DicomPath::IsMatch(DicomPath::Parse(entry.pattern), DicomPath::Parse(entry.path)))
      << entry.pattern << " against " << entry.path;
  }

  const DicomPath pattern = DicomPath::Parse("(0008,1111)[*].(0008,1150)");
  // This overload takes the path in pieces: prefix tags, their indexes and the final tag.
  EXPECT_TRUE(DicomPath::IsMatch(pattern, {DicomTag(0x0008, 0x1111)}, {4},
                                 DICOM_TAG_REFERENCED_SOP_CLASS_UID));
  // One tag without an index is refused rather than treated as a mismatch.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] {
    DicomPath::IsMatch(pattern, {DicomTag(0x0008, 0x1111)}, {}, DICOM_TAG_REFERENCED_SOP_CLASS_UID);
  });
  // Only the pattern may be universal; here the path side holds [*] as well, which is an error and
  // not a false result.
  ExpectMorvaneError(ErrorCode_BadParameterType, [&] { DicomPath::IsMatch(pattern, pattern); });
}
