/*
 * Checks how one tag's value is matched against the text of a query constraint, and which
 * constraints amount to a plain value. The first test builds a matcher from the keyword and
 * constraint of each table row and compares its verdict on the value. The keyword matters as much
 * as the constraint, since a dash makes a range on a date but not on a description. The second
 * test asks the matcher what kind of constraint it holds.
 */
#include "Archive/TagMatcher.h"

#include <gtest/gtest.h>

using namespace Morvane::DevHost;

TEST(TagMatcher, FollowsTheQueryRules)
{
  const struct
  {
    const char* keyword;
    const char* constraint;
    const char* value;
    bool expected;
    // Printed when the row fails, so it states the rule and not the data.
    const char* proves;
  } cases[] = {
    {"PatientName", "*", "anything", true, "a lone star matches everything"},
    {"PatientName", "*john*", "SMITH^JOHN", true, "wildcards ignore ASCII case"},
    {"PatientName", "*MÜLL*", "Müller^Jürgen", true, "wildcards ignore Latin-1 case"},
    {"PatientName", "παπα*", "Παπαδόπουλος^Νίκος", true, "wildcards ignore Greek case"},
    {"PatientName", "*анна", "Иванова^АННА", true, "wildcards ignore Cyrillic case"},
    {"PatientName", "Sm?th*", "Smith^John", true, "? stands for one character"},
    {"PatientName", "Sm?th", "Smith^John", false,
     "without a trailing star the whole value must match"},
    {"PatientName", "Sm??th*", "Smith^John", false, "? stands for exactly one character"},
    {"PatientID", "LUM-0001", "LUM-0001", true, "exact value"},
    {"PatientID", "lum-0001", "LUM-0001", false, "an exact value is compared with case"},
    {"PatientID", "LUM-000", "LUM-0001", false, "an exact value is not a prefix"},
    {"StudyDate", "20200101-20201231", "20200615", true, "inside a closed range"},
    {"StudyDate", "20200101-20201231", "20210101", false, "after a closed range"},
    {"StudyDate", "20200101-", "20240101", true, "open end"},
    {"StudyDate", "-20200101", "20200101", true, "open start includes its bound"},
    {"StudyDate", "-20200101", "", false, "an absent date is in no range"},
    {"StudyDescription", "A-B", "A-B", true, "a dash is a range only on dates"},
    {"Modality", "CT\\MR", "MR", true, "a backslash list accepts any of its values"},
    {"Modality", "CT\\MR", "US", false, "a backslash list refuses other values"},
    {"Modality", "NONE", "CT", false, "NONE matches no modality"},
  };

  for (const auto& test : cases)
  {
    TagMatcher matcher(test.keyword, test.constraint);
    EXPECT_EQ(test.expected, matcher.Matches(test.value)) << test.proves;
  }
}

TEST(TagMatcher, OnlyPlainValuesUseTheIndex)
{
  std::string value;
  EXPECT_TRUE(TagMatcher("PatientID", "123").IsExactValue(value));
  EXPECT_EQ("123", value);
  // A wildcard and an open date range are no exact values. The text left in value is not looked at
  // after a refusal.
  EXPECT_FALSE(TagMatcher("PatientID", "1*").IsExactValue(value));
  EXPECT_FALSE(TagMatcher("StudyDate", "2020-").IsExactValue(value));
  // An empty constraint restricts nothing, like a lone star.
  EXPECT_TRUE(TagMatcher("PatientID", "").IsUniversal());
}
