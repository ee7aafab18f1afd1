/*
 * Checks the link between MIME types, their strings and whether their content is compressible, as
 * well as the detection of a type from a file path. A single table of types drives the tests in
 * both directions, so a change of number, text or compressibility needs the same change there.
 * Reading a string is strict and refuses unknown text, whereas detection from a path falls back to
 * the octet-stream type and logs an information line.
 */
#include "LogCapture.h"
#include "MimeType.h"
#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Morvane;

namespace
{
  struct MimeCase
  {
    // Must equal the row's index in the table, so the rows follow the order of the enumeration.
    MimeType type;
    const char* text;
    bool compressible;
  };

  // Browsers see these strings in Content-Type: a typo here breaks an asset.
  // clang-format off
  const MimeCase kAllTypes[] = {
    { MimeType_OctetStream,          "application/octet-stream",      false },
    { MimeType_Css,                  "text/css",                      true  },
    { MimeType_Dicom,                "application/dicom",             false },
    { MimeType_Gif,                  "image/gif",                     false },
    { MimeType_Gzip,                 "application/gzip",              false },
    { MimeType_Html,                 "text/html",                     true  },
    { MimeType_Javascript,           "application/javascript",        true  },
    { MimeType_Jpeg,                 "image/jpeg",                    false },
    { MimeType_Jp2,                  "image/jp2",                     false },
    { MimeType_Json,                 "application/json",              true  },
    { MimeType_XNacl,                "application/x-nacl",            false },
    { MimeType_XPnacl,               "application/x-pnacl",           false },
    { MimeType_PortableArbitraryMap, "image/x-portable-arbitrarymap", true  },
    { MimeType_Pdf,                  "application/pdf",               true  },
    { MimeType_PlainText,            "text/plain",                    true  },
    { MimeType_Png,                  "image/png",                     false },
    { MimeType_SvgXml,               "image/svg+xml",                 false },
    { MimeType_Wasm,                 "application/wasm",              true  },
    { MimeType_Xml,                  "application/xml",               true  },
    { MimeType_FontWoff,             "application/x-font-woff",       false },
    { MimeType_FontWoff2,            "font/woff2",                    false },
    { MimeType_Zip,                  "application/zip",               false },
    { MimeType_PrometheusText,       "text/plain; version=0.0.4",     true  },
    { MimeType_DicomJson,            "application/dicom+json",        true  },
    { MimeType_DicomXml,             "application/dicom+xml",         true  },
    { MimeType_Icon,                 "image/x-icon",                  false },
    { MimeType_Mtl,                  "model/mtl",                     false },
    { MimeType_Obj,                  "model/obj",                     false },
    { MimeType_Stl,                  "model/stl",                     false },
  };
  // clang-format on

  void ExpectOutOfRange(const std::function<void()>& call)
  {
    try
    {
      call();
      // This records a failure without throwing, so the handler below does not swallow it. An
      // exception of another type passes through and is left to the test framework.
      ADD_FAILURE() << "no exception";
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_ParameterOutOfRange, e.GetErrorCode());
      // Only the error code is expected; adding a detail text to the exception would fail here.
      EXPECT_FALSE(e.HasDetails());
    }
  }
}

TEST(MimeType, EveryTypeHasItsStringAndCompressibility)
{
  // A new type needs a new row, a higher count here, and a higher probe value in
  // ValueOutsideTheEnumerationHasNoString, where 29 is the first number after the last type.
  ASSERT_EQ(29u, sizeof(kAllTypes) / sizeof(kAllTypes[0]));

  for (size_t i = 0; i < sizeof(kAllTypes) / sizeof(kAllTypes[0]); i++)
  {
    const MimeCase& c = kAllTypes[i];
    SCOPED_TRACE(c.text);
    // Together with the count, this shows that the table covers the values 0 to 28 once each.
    EXPECT_EQ(i, static_cast<size_t>(c.type)) << "values are numbered from 0 without gaps";
    EXPECT_STREQ(c.text, EnumerationToString(c.type));
    EXPECT_EQ(c.compressible, SystemToolbox::IsContentCompressible(c.type));
  }

  // The asset routes use these two numbers as template arguments.
  EXPECT_EQ(5u, static_cast<uint32_t>(MimeType_Html));
  // A type inserted ahead of one of these two would shift its number and fail here, even with the
  // table updated to match.
  EXPECT_EQ(25u, static_cast<uint32_t>(MimeType_Icon));
}

TEST(MimeType, EveryStringButTheMetricsOneReadsBack)
{
  for (const MimeCase& c : kAllTypes)
  {
    MimeType found = MimeType_Stl;
    const bool accepted = LookupMimeType(found, c.text);

    if (c.type == MimeType_PrometheusText)
    {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(MimeType_Stl, found) << "a failed lookup leaves the output untouched";
    }
    else
    {
      EXPECT_TRUE(accepted) << c.text;
      EXPECT_EQ(c.type, found) << c.text;
      // The throwing form must agree with the lookup on accepted text;
      // LookupIsExactOnTheWholeString checks that it throws where the lookup returns false.
      EXPECT_EQ(c.type, StringToMimeType(c.text));
    }
  }
}

TEST(MimeType, SynonymsAreAccepted)
{
  // Synonyms work in one direction: "image/jpg" is read as JPEG, but JPEG is written as
  // "image/jpeg". Likewise "text/xml" is read as the type written "application/xml".
  EXPECT_EQ(MimeType_Jpeg, StringToMimeType("image/jpg"));
  EXPECT_EQ(MimeType_Xml, StringToMimeType("text/xml"));
}

TEST(MimeType, LookupIsExactOnTheWholeString)
{
  // These are near misses of accepted strings: another case, an added parameter, a space at either
  // end, nothing at all. "image/jp" is the start of both "image/jpg" and "image/jp2", so a prefix
  // match would show.
  const char* const refused[] = {
    "text/plain; version=0.0.4",
    "TEXT/HTML",
    "text/html; charset=utf-8",
    " text/html",
    "text/html ",
    "",
    "image/jp",
  };

  for (const char* text : refused)
  {
    SCOPED_TRACE(text);
    // Preset to a type that none of the strings names, so that a refused lookup that still wrote
    // its output would be noticed.
    MimeType found = MimeType_Zip;
    EXPECT_FALSE(LookupMimeType(found, text));
    EXPECT_EQ(MimeType_Zip, found);
    ExpectOutOfRange([&] { StringToMimeType(text); });
  }
}

TEST(MimeType, ValueOutsideTheEnumerationHasNoString)
{
  // 29 tests the edge just past the last type, and the next line the largest 32-bit value.
  ExpectOutOfRange([] { EnumerationToString(static_cast<MimeType>(29)); });
  ExpectOutOfRange([] { EnumerationToString(static_cast<MimeType>(0xffffffffu)); });
  // Unlike the conversion to a string, this function does not throw on an unknown value but
  // answers false.
  EXPECT_FALSE(SystemToolbox::IsContentCompressible(static_cast<MimeType>(29)));
}

TEST(AutodetectMimeType, KnownExtensionsOfTheLastComponent)
{
  const struct
  {
    const char* path;
    MimeType expected;
    // clang-format off
  } cases[] = {
    { "/index-CA9ozUw1.js",          MimeType_Javascript },  // an asset key
    { "/photos/SCAN.JPG",            MimeType_Jpeg },        // upper case
    { "scan.Jpeg",                   MimeType_Jpeg },
    { "backup.tar.gz",               MimeType_Gzip },        // only the last extension counts
    { "fonts/a.woff",                MimeType_FontWoff },
    { "fonts/a.woff2",               MimeType_FontWoff2 },
    { "app.nmf",                     MimeType_Json },
    { "/ui/app/favicon.ico",         MimeType_Icon },
    { ".css",                        MimeType_Css },         // a leading dot alone is all extension
    { "/my.dir/report.pdf",          MimeType_Pdf },
    { "C:\\files\\page.html",        MimeType_Html },        // only "/" separates components
    { "mesh.stl",                    MimeType_Stl },
  };
  // clang-format on

  LogCapture log;
  // One capture spans the whole loop, so a line logged for any of these paths fails the check
  // after it.
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.expected, SystemToolbox::AutodetectMimeType(c.path)) << c.path;
  }
  EXPECT_TRUE(log.IsEmpty()) << "a known extension logs nothing";
}

TEST(AutodetectMimeType, UnknownExtensionGivesOctetStreamAndOneInfoLine)
{
  // The message quotes the extension in lower case with its dot, so "/FONT.TTF" gives ".ttf".
  // Without a dot in the last component the quotes are empty, as for "/assets.v2/README", whose
  // dot belongs to a directory. "." and ".." also count as having no extension, while "name." has
  // one made of the dot alone.
  const struct
  {
    const char* path;
    const char* message;
  } cases[] = {
    {"/fa-solid-900-BV3CbEM2.ttf", "Unknown MIME type for extension \".ttf\""},
    {"/FONT.TTF", "Unknown MIME type for extension \".ttf\""},
    {"page.htm", "Unknown MIME type for extension \".htm\""},
    {"index.js.map", "Unknown MIME type for extension \".map\""},
    {"image.jp2", "Unknown MIME type for extension \".jp2\""},
    {"README", "Unknown MIME type for extension \"\""},
    {"/assets.v2/README", "Unknown MIME type for extension \"\""},
    {"/assets/", "Unknown MIME type for extension \"\""},
    {"/a/..", "Unknown MIME type for extension \"\""},
    {".", "Unknown MIME type for extension \"\""},
    {"name.", "Unknown MIME type for extension \".\""},
    {"", "Unknown MIME type for extension \"\""},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    // A new capture for each path keeps the lines of earlier paths out of the comparison below.
    LogCapture log;
    EXPECT_EQ(MimeType_OctetStream, SystemToolbox::AutodetectMimeType(c.path));
    // Comparing the whole list checks text and count at once: a second information line would fail
    // too.
    EXPECT_EQ(std::vector<std::string>{c.message}, log.Infos());
    EXPECT_TRUE(log.Errors().empty());
  }
}

TEST(IsContentCompressible, ContentTypeStringContainsACompressibleType)
{
  // Unlike LookupMimeType, this check accepts a compressible type found inside a longer text. A
  // parameter may follow it, as in "text/html; charset=utf-8", or it may stand quoted within a
  // multipart type, as "application/dicom+xml" does here.
  const struct
  {
    const char* contentType;
    bool expected;
    // clang-format off
  } cases[] = {
    { "",                                               false },
    { "text/html",                                      true  },
    { "text/html; charset=utf-8",                       true  },
    { "multipart/related; type=\"application/dicom+xml\"", true },
    { "text/xml",                                       true  },
    { "text/plain; version=0.0.4",                      true  },
    { "application/javascript",                         true  },
    { "image/png",                                      false },
    { "image/svg+xml",                                  false },
    { "application/octet-stream",                       false },
    { "TEXT/HTML",                                      false },  // case-sensitive
  };
  // clang-format on

  for (const auto& c : cases)
  {
    // Takes the text of a Content-Type, where the table test passes an enumeration value to the
    // function of the same name. Both must agree: "image/svg+xml", for example, is not
    // compressible in either.
    EXPECT_EQ(c.expected, SystemToolbox::IsContentCompressible(std::string(c.contentType)))
      << c.contentType;
  }
}
