/*
 * Compares the accessors of the embedded resources with the source files, which are read from the
 * test data folder at run time. Single files are reached by identifier, files of a directory by
 * identifier and key, and the keys come from ListResources. Outputs are filled with a sentinel
 * before a call, which shows that success replaces the old content and that failure leaves it
 * alone. ListResources differs: it empties its list even when it then throws. Failures are
 * compared by error code through ThrownCode.
 */
#include <EmbeddedResources.h>

#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <list>
#include <string>
#include <vector>

namespace ER = Morvane::EmbeddedResources;

namespace
{
  // Binary mode keeps line ends and zero bytes as they are on disk. A missing file records a
  // failure but does not stop the test; the caller goes on with an empty string.
  std::string ReadSource(const std::string& relativePath)
  {
    std::ifstream input(std::string(LUMORA_TEST_DATA_DIR) + "/" + relativePath, std::ios::binary);
    EXPECT_TRUE(input.good()) << "fixture missing: " << relativePath;
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  }

  // The error code a call throws, or ErrorCode_Success when it returns normally.
  template <typename Call>
  Morvane::ErrorCode ThrownCode(Call call)
  {
    // Only MorvaneException is turned into a code. Another exception leaves this function and
    // fails the test.
    try
    {
      call();
      return Morvane::ErrorCode_Success;
    }
    catch (const Morvane::MorvaneException& e)
    {
      // The accessors are expected to throw the bare code, without a text of their own.
      EXPECT_FALSE(e.HasDetails());
      return e.GetErrorCode();
    }
  }

  std::string BufferBytes(const void* buffer, uint64_t size)
  {
    // The length is passed explicitly, so a zero byte inside the buffer does not end the copy.
    return std::string(static_cast<const char*>(buffer), static_cast<size_t>(size));
  }

  // Not empty on purpose: for the EMPTY resource, a call that left its output untouched would
  // otherwise look like a correct copy.
  const char kSentinel[] = "left over from before";

  struct FileCase
  {
    ER::FileResourceId id;
    const char* source;
  };

  const FileCase kFileCases[] = {
    {ER::GREETING, "Greeting.txt"},
    {ER::NO_NEWLINE, "NoNewline.txt"},
    {ER::BINARY, "Binary.bin"},
    {ER::EMPTY, "Empty.txt"},
  };

  // The identifiers count up from 0, so these counts are also the first values out of range: 4 for
  // files, 2 for directories. They must be raised when a resource is added, or the range tests
  // would ask for a valid identifier.
  const int32_t kFileCount = 4;
  const int32_t kDirectoryCount = 2;

  // Ascending byte order: digits before upper case before '_' before lower case, '-' before '.',
  // and the UTF-8 bytes of "é" after every ASCII character. A natural, case-insensitive or
  // locale-aware sort would give a different list.
  const std::list<std::string> kAssetKeys = {
    "/10.js",    "/9.js",         "/Zeta.css",       "/_private.txt", "/alpha-2.js",
    "/alpha.js", "/alpha.min.js", "/with space.txt", "/\xC3\xA9.txt",
  };

  // A key is the path below the directory and begins with a slash.
  const std::list<std::string> kNestedKeys = {"/sub/inner.txt", "/top.txt"};
}

TEST(FileResources, EveryAccessorGivesTheExactSourceBytes)
{
  for (const FileCase& c : kFileCases)
  {
    SCOPED_TRACE(c.source);
    const std::string expected = ReadSource(c.source);

    EXPECT_EQ(expected.size(), ER::GetFileResourceSize(c.id));
    EXPECT_EQ(expected,
              BufferBytes(ER::GetFileResourceBuffer(c.id), ER::GetFileResourceSize(c.id)));

    std::string copy = kSentinel;
    ER::GetFileResource(copy, c.id);
    EXPECT_EQ(expected, copy);
  }

  // The fixture must keep the bytes that a text-mode or C-string copy would lose.
  EXPECT_EQ('\n', ReadSource("Greeting.txt").back());
  EXPECT_NE(std::string::npos, ReadSource("Binary.bin").find('\0'));
  EXPECT_NE(std::string::npos, ReadSource("Binary.bin").find("\r\n"));
  EXPECT_NE(std::string::npos, ReadSource("Binary.bin").find('\xff'));
  // A resource without bytes still has an address: size 0 marks it as empty, not a null buffer.
  EXPECT_EQ(0u, ER::GetFileResourceSize(ER::EMPTY));
  EXPECT_NE(nullptr, ER::GetFileResourceBuffer(ER::EMPTY));
}

TEST(FileResources, IdentifierOutsideTheEnumerationIsOutOfRange)
{
  // -1 and 4 lie directly outside the valid range 0 to 3, and 8 a little further; the two limits
  // would show an index computed from the identifier before it is checked.
  const int32_t badIds[] = {-1, kFileCount, kFileCount + 4, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()};

  for (int32_t raw : badIds)
  {
    SCOPED_TRACE(raw);
    const ER::FileResourceId id = static_cast<ER::FileResourceId>(raw);

    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::GetFileResourceBuffer(id); }));
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::GetFileResourceSize(id); }));

    std::string output = kSentinel;
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::GetFileResource(output, id); }));
    EXPECT_EQ(kSentinel, output);
  }
}

TEST(DirectoryResources, ListResourcesGivesEveryKeyInAscendingByteOrder)
{
  std::list<std::string> keys;
  ER::ListResources(keys, ER::ASSETS);
  // The lists are compared element by element, so a right set of keys in a wrong order fails.
  EXPECT_EQ(kAssetKeys, keys);

  // Calling again on the same list replaces it rather than appending.
  ER::ListResources(keys, ER::ASSETS);
  EXPECT_EQ(kAssetKeys, keys);

  // Keys of a nested folder use "/" between the parts; each directory lists only its own files.
  ER::ListResources(keys, ER::NESTED);
  EXPECT_EQ(kNestedKeys, keys);
}

TEST(DirectoryResources, EveryKeyGivesTheExactSourceBytes)
{
  const struct
  {
    ER::DirectoryResourceId id;
    const char* sourceFolder;
  } directories[] = {{ER::ASSETS, "Assets"}, {ER::NESTED, "Nested"}};

  for (const auto& directory : directories)
  {
    std::list<std::string> keys;
    ER::ListResources(keys, directory.id);
    // With no keys the loop below would check nothing and the test would pass.
    ASSERT_FALSE(keys.empty());

    for (const std::string& key : keys)
    {
      SCOPED_TRACE(key);
      // The key brings its own slash: "Assets" and "/alpha.js" give "Assets/alpha.js".
      const std::string expected = ReadSource(std::string(directory.sourceFolder) + key);
      // ReadSource gives "" for a file it cannot read, which would equal an empty resource. Files
      // in these folders therefore must not be empty.
      ASSERT_FALSE(expected.empty());

      const uint64_t size = ER::GetDirectoryResourceSize(directory.id, key.c_str());
      EXPECT_EQ(expected.size(), size);
      EXPECT_EQ(expected,
                BufferBytes(ER::GetDirectoryResourceBuffer(directory.id, key.c_str()), size));

      std::string copy = kSentinel;
      ER::GetDirectoryResource(copy, directory.id, key.c_str());
      EXPECT_EQ(expected, copy);
    }
  }
}

TEST(DirectoryResources, PathThatIsNotAKeyIsInexistentAndLeavesTheOutputAlone)
{
  // Keys are matched byte for byte, without any normalization, and each path here differs from a
  // key in one way. A null path counts as an unknown key and gives the same error code.
  const struct
  {
    ER::DirectoryResourceId id;
    const char* path;
    const char* why;
  } cases[] = {
    {ER::ASSETS, "alpha.js", "missing leading slash"},
    {ER::ASSETS, "/ALPHA.JS", "keys are case-sensitive"},
    {ER::ASSETS, "/", "the directory itself is not a resource"},
    {ER::ASSETS, "", "empty path"},
    {ER::ASSETS, "//alpha.js", "doubled slash is not tolerated"},
    {ER::ASSETS, "/./alpha.js", "no removal of ."},
    {ER::ASSETS, "/alpha%2Ejs", "no percent decoding"},
    {ER::ASSETS, "/with%20space.txt", "no percent decoding"},
    {ER::ASSETS, "/alpha", "a prefix of a key"},
    {ER::ASSETS, "/alpha.jsx", "a key is a prefix of the path"},
    {ER::NESTED, "/alpha.js", "a key of another directory"},
    {ER::NESTED, "/sub", "a subdirectory is not a resource"},
    {ER::NESTED, "/sub/", "a subdirectory is not a resource"},
    {ER::NESTED, "sub/inner.txt", "missing leading slash"},
    {ER::ASSETS, nullptr, "no path at all"},
  };

  for (const auto& c : cases)
  {
    // A std::string must not be built from a null pointer, so the null path gets a printable name
    // here.
    SCOPED_TRACE(std::string(c.path == nullptr ? "(null)" : c.path) + ": " + c.why);

    EXPECT_EQ(Morvane::ErrorCode_InexistentItem,
              ThrownCode([&] { ER::GetDirectoryResourceBuffer(c.id, c.path); }));
    EXPECT_EQ(Morvane::ErrorCode_InexistentItem,
              ThrownCode([&] { ER::GetDirectoryResourceSize(c.id, c.path); }));

    std::string output = kSentinel;
    EXPECT_EQ(Morvane::ErrorCode_InexistentItem,
              ThrownCode([&] { ER::GetDirectoryResource(output, c.id, c.path); }));
    EXPECT_EQ(kSentinel, output);
  }
}

TEST(DirectoryResources, UnknownDirectoryIsOutOfRangeEvenForAKnownKey)
{
  // "/alpha.js" is a key of ASSETS, so the path gives no reason to fail. The code must be the one
  // for a bad identifier, not the one for a missing item.
  const int32_t badIds[] = {-1, kDirectoryCount, std::numeric_limits<int32_t>::max()};

  for (int32_t raw : badIds)
  {
    SCOPED_TRACE(raw);
    const ER::DirectoryResourceId id = static_cast<ER::DirectoryResourceId>(raw);

    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::GetDirectoryResourceBuffer(id, "/alpha.js"); }));
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::GetDirectoryResourceSize(id, "/alpha.js"); }));

    std::string output = kSentinel;
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::GetDirectoryResource(output, id, "/alpha.js"); }));
    EXPECT_EQ(kSentinel, output);

    // The list is cleared before the identifier is checked.
    std::list<std::string> keys = {"stale"};
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { ER::ListResources(keys, id); }));
    EXPECT_TRUE(keys.empty());
  }
}
