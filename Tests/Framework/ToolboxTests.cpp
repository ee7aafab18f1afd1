/*
 * Fixes the exact behaviour of the toolbox's string helpers: case conversion, splitting, variable
 * substitution and version comparison. Each table row is one input with its full result, and
 * outputs start with leftover content to prove that they are replaced or, on refusal, left alone.
 * A local helper runs calls that must fail and hands back the exception, so its details can be
 * compared with the log. Embedded zero bytes, empty tokens and malformed text get rows of their
 * own, since callers depend on how they are treated.
 */
#include "LogCapture.h"
#include "MorvaneException.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Morvane;

namespace
{
  typedef std::vector<std::string> Strings;

  // Returns the exception so that callers can look at more than the code.
  MorvaneException ExpectThrows(ErrorCode expected, const std::function<void()>& call)
  {
    // Only MorvaneException is caught; any other type leaves the helper and fails the test.
    try
    {
      call();
    }
    catch (MorvaneException& e)
    {
      // A wrong code is recorded without stopping, and the exception is still returned for the
      // caller's own checks.
      EXPECT_EQ(expected, e.GetErrorCode()) << e.What();
      return e;
    }

    // Reaching this point means that the call returned normally. The failure is recorded, and the
    // value below merely lets the caller go on.
    ADD_FAILURE() << "no exception";
    return MorvaneException(ErrorCode_Success);
  }
}

TEST(CaseConversion, OnlyAsciiLettersChange)
{
  // "@" and "[" lie just outside A to Z, and "`" and "{" just outside a to z, so a range that is
  // off by one would change them.
  const struct
  {
    const char* source;
    const char* lower;
    const char* upper;
    // clang-format off
  } cases[] = {
    { "",                     "",                     "" },
    { "Hello WORLD 123_[@`{", "hello world 123_[@`{", "HELLO WORLD 123_[@`{" },
    // Every byte of a multi-byte UTF-8 sequence stays as it is: É and é are not touched.
    { "\xc3\x89lan \xc3\xa9t\xc3\xa9", "\xc3\x89lan \xc3\xa9t\xc3\xa9", "\xc3\x89LAN \xc3\xa9T\xc3\xa9" },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.source);
    std::string inPlace(c.source);
    Toolbox::ToLowerCase(inPlace);
    EXPECT_EQ(c.lower, inPlace);

    inPlace = c.source;
    Toolbox::ToUpperCase(inPlace);
    EXPECT_EQ(c.upper, inPlace);

    // The two-argument form must overwrite its output, also when the source is empty.
    std::string copy = "previous content";
    Toolbox::ToLowerCase(copy, c.source);
    EXPECT_EQ(c.lower, copy);
    Toolbox::ToUpperCase(copy, c.source);
    EXPECT_EQ(c.upper, copy);
  }
}

TEST(CaseConversion, EmbeddedZeroBytesKeepTheLength)
{
  // The literal is split because "B" is a hexadecimal digit and would be read as part of the
  // "\xff" escape. The length of 4 keeps the text beyond the zero byte.
  const std::string source(
    "A\0\xff"
    "B",
    4);
  std::string lower;
  Toolbox::ToLowerCase(lower, source);
  EXPECT_EQ(std::string("a\0\xff"
                        "b",
                        4),
            lower);
}

TEST(SplitUriComponents, ComponentsBetweenSlashes)
{
  // One trailing slash is ignored, so "/a/" equals "/a" and "/" has no components.
  const struct
  {
    const char* uri;
    Strings expected;
  } cases[] = {
    {"/", {}},
    {"/a", {"a"}},
    {"/a/", {"a"}},
    {"/a/b", {"a", "b"}},
    {"/a/b/", {"a", "b"}},
    {"/ui/app/index.html", {"ui", "app", "index.html"}},
    // Not decoded, no dot handling: callers that care check components themselves.
    {"/a%2Fb/./..", {"a%2Fb", ".", ".."}},
  };

  for (const auto& c : cases)
  {
    Strings components = {"stale"};
    Toolbox::SplitUriComponents(components, c.uri);
    EXPECT_EQ(c.expected, components) << c.uri;
  }
}

TEST(SplitUriComponents, RefusesMalformedUris)
{
  // A URI must start with a slash and have no empty component. A single slash at the end is
  // allowed but "/a/b//" is not.
  const char* const malformed[] = {"", "a", "a/b", "//", "//a", "/a//b", "/a/b//", " /a"};

  for (const char* uri : malformed)
  {
    SCOPED_TRACE(uri);
    Strings components;
    const MorvaneException e =
      ExpectThrows(ErrorCode_BadUri, [&] { Toolbox::SplitUriComponents(components, uri); });
    // The exception carries its code alone, so the refused URI is not repeated in it.
    EXPECT_FALSE(e.HasDetails());
  }
}

TEST(TokenizeString, TokenizeKeepsTheLastEmptyTokenSplitDropsIt)
{
  // Splitting drops one empty token, and only at the very end: "," gives two empty tokens, then
  // one. Empty tokens at the start or in the middle survive in both forms, which is why "/ui/app"
  // begins with one.
  const struct
  {
    const char* source;
    char separator;
    Strings tokenized;
    Strings split;
    // clang-format off
  } cases[] = {
    { "",          ',', { "" },               {} },
    { "a",         ',', { "a" },              { "a" } },
    { "a,b,",      ',', { "a", "b", "" },     { "a", "b" } },
    { "a,,b",      ',', { "a", "", "b" },     { "a", "", "b" } },
    { ",",         ',', { "", "" },           { "" } },
    { " a , b ",   ',', { " a ", " b " },     { " a ", " b " } },   // nothing trimmed
    { "/ui/app",   '/', { "", "ui", "app" },  { "", "ui", "app" } },
    { "a;b,c",     ';', { "a", "b,c" },       { "a", "b,c" } },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.source);
    Strings result = {"stale"};
    Toolbox::TokenizeString(result, c.source, c.separator);
    EXPECT_EQ(c.tokenized, result);

    // Filled again because the first call replaced it, so that the second function is tested for
    // clearing as well.
    result = {"stale"};
    Toolbox::SplitString(result, c.source, c.separator);
    EXPECT_EQ(c.split, result);
  }
}

TEST(TokenizeString, SetFormCollapsesDuplicates)
{
  std::set<std::string> result = {"stale"};
  // The trailing empty token is dropped, but the one between the two commas stays. With the second
  // "view" merged, four elements are left.
  Toolbox::SplitString(result, "view,upload,view,,delete,", ',');
  EXPECT_EQ((std::set<std::string>{"", "delete", "upload", "view"}), result);

  Toolbox::SplitString(result, "", ',');
  EXPECT_TRUE(result.empty());
}

TEST(SubstituteVariables, ReferencesAndDefaults)
{
  // "EMPTY" is known but has no text, and "NESTED" contains a reference, to tell a missing name
  // from an empty value and to show that substitution makes a single pass.
  const std::map<std::string, std::string> dictionary = {
    {"A", "1"},
    {"EMPTY", ""},
    {"NESTED", "${A}"},
    {"with space", "spaced"},
  };

  // In the first row A is found and gives 1, while B, C and D are unknown and take their defaults,
  // with the surrounding quotes removed. An unquoted default stops at the first "}", so "${B:-x}}"
  // leaves the second brace as text.
  const struct
  {
    const char* source;
    const char* expected;
    // clang-format off
  } cases[] = {
    { "${A}-${B:-x}-${C:-\"y z\"}-${D:-'w'}", "1-x-y z-w" },
    { "no reference at all",                   "no reference at all" },
    { "",                                      "" },
    { "[${MISSING}]",                          "[]" },        // a plain unknown name disappears
    { "[${EMPTY:-default}]",                   "[]" },        // empty value, not the default
    { "[${EMPTY}]",                            "[]" },
    { "${A}${A}${A}",                          "111" },
    { "${a}",                                  "" },          // names are case-sensitive
    { "${with space}",                         "spaced" },    // and untrimmed
    { "${ A}",                                 "" },
    { "${NESTED}",                             "${A}" },      // values are not scanned again
    { "${B:-}",                                "" },          // empty default
    { "${B:-\"a}b\"}",                         "a}b" },       // quoted default may hold "}"
    { "${B:-'say \"hi\"'}",                    "say \"hi\"" }, // and the other quote
    { "${B:-\"it's\"}",                        "it's" },
    { "${A:B}",                                "${A:B}" },    // single colon: literal text
    { "$A ${A",                                "$A ${A" },    // incomplete: literal text
    { "${B:-x}}",                              "x}" },
    { "\xc3\xa9${A}\xc3\xa9",                  "\xc3\xa9" "1" "\xc3\xa9" },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.expected, Toolbox::SubstituteVariables(c.source, dictionary)) << c.source;
  }
}

TEST(SubstituteVariables, EmptyNameIsAnInternalError)
{
  // A default does not excuse a missing name: the error is raised with or without one, whether
  // quoted or not.
  const char* const sources[] = {"${}", "text ${} text", "${:-x}", "${:-\"x\"}", "${:-'x'}"};

  for (const char* source : sources)
  {
    SCOPED_TRACE(source);
    ExpectThrows(ErrorCode_InternalError, [&] { Toolbox::SubstituteVariables(source, {}); });
  }
}

TEST(ParseVersion, ReadsUpToThreeNumbers)
{
  // Missing or unreadable later numbers count as zero, but a minus sign in front of any of the
  // three refuses the whole text. "12345.0.0" stops after four digits and gives 1234.
  const struct
  {
    const char* version;
    bool ok;
    uint32_t major, minor, revision;
    // clang-format off
  } cases[] = {
    { "1.12.4",        true,  1, 12, 4 },
    { "1.13",          true,  1, 13, 0 },
    { "2",             true,  2, 0, 0 },
    { "  1.2.3",       true,  1, 2, 3 },     // leading white space
    { "1.2.3-beta",    true,  1, 2, 3 },     // suffix ignored
    { "1.2.x",         true,  1, 2, 0 },
    { "12345.0.0",     true,  1234, 0, 0 },  // four digits per number at most
    { "0.0.0",         true,  0, 0, 0 },
    { "mainline",      false, 0, 0, 0 },
    { "v1.2",          false, 0, 0, 0 },
    { "",              false, 0, 0, 0 },
    { "-1.2.3",        false, 0, 0, 0 },
    { "1.-2.3",        false, 0, 0, 0 },
    { "1.2.-3",        false, 0, 0, 0 },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.version);
    // The value 77 occurs in no row. After a success it must be gone even for numbers the text
    // lacks; after a refusal it must remain.
    uint32_t major = 77, minor = 77, revision = 77;
    EXPECT_EQ(c.ok, Toolbox::ParseVersion(major, minor, revision, c.version));
    if (c.ok)
    {
      EXPECT_EQ(c.major, major);
      EXPECT_EQ(c.minor, minor);
      EXPECT_EQ(c.revision, revision);
    }
    else
    {
      EXPECT_EQ(77u, major);
      EXPECT_EQ(77u, minor);
      EXPECT_EQ(77u, revision);
    }
  }
}

TEST(IsVersionAbove, EqualCountsAsAbove)
{
  // The first number that differs decides: 1.13 is above 1.12.99 because 13 exceeds 12, whatever
  // the revision. A missing revision is zero, so 1.13 is below 1.13.1. The word "mainline" passes
  // even against 99.0.0, although ParseVersion refuses it.
  const struct
  {
    const char* version;
    uint32_t major, minor, revision;
    bool expected;
    // clang-format off
  } cases[] = {
    { "1.12.4",   1, 12, 4,  true },
    { "1.12.4",   1, 12, 5,  false },
    { "1.12.4",   1, 11, 99, true },
    { "1.12.4",   2, 0, 0,   false },
    { "1.13",     1, 12, 99, true },
    { "1.13",     1, 13, 1,  false },
    { "2",        1, 99, 99, true },
    { "1.5.0",    1, 5, 0,   true },
    { "0.9.9",    1, 0, 0,   false },
    { "mainline", 99, 0, 0,  true },
    { "12345.0.0", 1235, 0, 0, false },
    { "1.2.3-beta", 1, 2, 3, true },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.expected, Toolbox::IsVersionAbove(c.version, c.major, c.minor, c.revision))
      << c.version << " against " << c.major << "." << c.minor << "." << c.revision;
  }
}

TEST(IsVersionAbove, UnreadableVersionIsRefusedWithItsText)
{
  // "Mainline" is refused because the special word is matched with its case.
  const char* const versions[] = {"v1.2", "", "Mainline", "-1", "1.-2"};

  for (const char* version : versions)
  {
    SCOPED_TRACE(version);
    // A new capture for each version, so the comparison below can demand exactly one error line.
    LogCapture log;
    const MorvaneException e = ExpectThrows(ErrorCode_ParameterOutOfRange,
                                            [&] { Toolbox::IsVersionAbove(version, 1, 0, 0); });
    EXPECT_EQ(std::string("Not a valid version: ") + version, e.GetDetails());
    // The logged line is the description of the code followed by the same details that the
    // exception carries.
    EXPECT_EQ(Strings{std::string("Parameter out of range: Not a valid version: ") + version},
              log.Errors());
  }
}

TEST(IsVersionAbove, NullVersionIsANullPointer)
{
  uint32_t a = 0, b = 0, c = 0;
  // Null throws here, whereas unreadable text only makes ParseVersion return false.
  ExpectThrows(ErrorCode_NullPointer, [&] { Toolbox::ParseVersion(a, b, c, nullptr); });
  // The code differs from the one for an empty string, which is reported as an invalid version.
  ExpectThrows(ErrorCode_NullPointer, [&] { Toolbox::IsVersionAbove(nullptr, 1, 0, 0); });
}
