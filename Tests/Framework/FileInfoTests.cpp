/*
 * Checks the FileInfo descriptor in its invalid, uncompressed and two-size forms, and the names
 * and user range of FileContentType. The tests share no state. Error cases go through
 * ExpectMorvaneError, which runs a callable and compares the code of the exception it throws.
 */
#include "ExpectThrows.h"
#include "FileStorage/FileInfo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Morvane;

TEST(FileInfo, EveryGetterOfAnInvalidDescriptorIsABadSequenceOfCalls)
{
  const FileInfo info;
  EXPECT_FALSE(info.IsValid());

  const std::function<void()> getters[] = {
    [&] { info.GetUuid(); },
    [&] { info.GetContentType(); },
    [&] { info.GetUncompressedSize(); },
    [&] { info.GetUncompressedMD5(); },
    [&] { info.GetCompressionType(); },
    [&] { info.GetCompressedSize(); },
    [&] { info.GetCompressedMD5(); },
  };
  for (size_t i = 0; i < sizeof(getters) / sizeof(getters[0]); i++)
  {
    // The seven getters must fail with the same code, so the index in the trace is what tells
    // which one did not.
    SCOPED_TRACE(i);
    ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, getters[i]);
  }
}

TEST(FileInfo, UncompressedDescriptorRepeatsSizeAndDigest)
{
  const FileInfo plain("uuid", FileContentType_Dicom, 1234, "md5");
  EXPECT_TRUE(plain.IsValid());
  EXPECT_EQ("uuid", plain.GetUuid());
  EXPECT_EQ(FileContentType_Dicom, plain.GetContentType());
  EXPECT_EQ(CompressionType_None, plain.GetCompressionType());
  EXPECT_EQ(1234u, plain.GetUncompressedSize());
  EXPECT_EQ(1234u, plain.GetCompressedSize());
  EXPECT_EQ("md5", plain.GetUncompressedMD5());
  EXPECT_EQ("md5", plain.GetCompressedMD5());

  // The long constructor keeps the two pairs apart even with CompressionType_None: 10 and "a" are
  // the uncompressed size and digest, 7 and "b" the compressed ones.
  const FileInfo full("other", static_cast<FileContentType>(2048), 10, "a", CompressionType_None, 7,
                      "b");
  EXPECT_EQ(static_cast<FileContentType>(2048), full.GetContentType());
  EXPECT_EQ(10u, full.GetUncompressedSize());
  EXPECT_EQ(7u, full.GetCompressedSize());
  EXPECT_EQ("a", full.GetUncompressedMD5());
  EXPECT_EQ("b", full.GetCompressedMD5());
}

TEST(FileContentType, NamesAndUserRange)
{
  // The rows sit on both sides of each limit: 1023 and 65536 are outside the user range, 1024 and
  // 65535 inside, so both ends are inclusive.
  const struct
  {
    int value;
    const char* name;
    bool user;
    // clang-format off
  } cases[] = {
    { 0,     "Unknown",                false },
    { 1,     "DICOM",                  false },
    { 2,     "JSON summary of DICOM",  false },
    { 3,     "DICOM until pixel data", false },
    { 4,     "User-defined",           false },  // named so, but outside the user range
    { 1023,  "User-defined",           false },
    { 1024,  "User-defined",           true },
    { 65535, "User-defined",           true },
    { 65536, "User-defined",           false },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.value);
    const FileContentType type = static_cast<FileContentType>(c.value);
    EXPECT_STREQ(c.name, EnumerationToString(type));
    EXPECT_EQ(c.user, IsUserContentType(type));
  }

  // A negative value has no name and throws, unlike 65536, which still gets "User-defined".
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { EnumerationToString(static_cast<FileContentType>(-1)); });
}
