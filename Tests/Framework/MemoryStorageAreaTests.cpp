/*
 * Tests a storage area that keeps attachments in memory under a uuid. Data goes in through Create
 * and comes back through Read or ReadRange as a buffer, which the helpers empty into a string with
 * MoveToString; Remove frees the uuid. Errors arrive as exceptions, so the refusal tests also look
 * at what the area holds afterwards. The last test runs the whole cycle from four threads on one
 * area.
 */
#include "ExpectThrows.h"
#include "FileStorage/MemoryStorageArea.h"
#include "LogCapture.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Morvane;

namespace
{
  std::string Read(IStorageArea& area, const std::string& uuid)
  {
    std::string content;
    // For an unknown uuid Read throws, so MoveToString is not reached.
    area.Read(uuid, FileContentType_Dicom)->MoveToString(content);
    return content;
  }

  std::string ReadRange(IStorageArea& area, const std::string& uuid, uint64_t start, uint64_t end)
  {
    std::string content;
    area.ReadRange(uuid, FileContentType_Dicom, start, end)->MoveToString(content);
    return content;
  }
}

TEST(MemoryStorageArea, StoresCopiesOfTheBytes)
{
  MemoryStorageArea area;
  std::string bytes("a\0b", 3);
  area.Create("one", bytes.data(), bytes.size(), FileContentType_Dicom);
  // Changing the source after Create would show up in the next Read if the area had kept the
  // pointer.
  bytes[0] = 'z';
  EXPECT_EQ(std::string("a\0b", 3), Read(area, "one")) << "the store kept its own copy";

  // A null pointer is accepted with size 0, while the same pointer with size 1 is refused below.
  area.Create("empty", nullptr, 0, FileContentType_Dicom);
  EXPECT_EQ("", Read(area, "empty"));
  EXPECT_TRUE(area.HasReadRange());

  ExpectMorvaneError(ErrorCode_NullPointer,
                     [&] { area.Create("null", nullptr, 1, FileContentType_Dicom); });
  // A used uuid is not overwritten; it has to be removed first.
  ExpectMorvaneError(ErrorCode_InternalError,
                     [&] { area.Create("one", "new", 3, FileContentType_Dicom); });
  EXPECT_EQ(std::string("a\0b", 3), Read(area, "one"))
    << "the refused second Create changed nothing";
  // The refused Create left no entry behind.
  ExpectMorvaneError(ErrorCode_InexistentFile, [&] { Read(area, "null"); });
}

TEST(MemoryStorageArea, ReadRangeChecksTheRangeBeforeTheUuid)
{
  MemoryStorageArea area;
  area.Create("known", "0123456789", 10, FileContentType_Dicom);

  // Ranges are half open: 2 to 5 gives "234", and 8 to 11 passes the end at 10. The rows with an
  // unknown uuid show the order of checks: 5 to 4 is a bad range, whereas 0 to 1 gets as far as
  // the lookup and reports a missing file.
  const struct
  {
    const char* uuid;
    uint64_t start;
    uint64_t end;
    ErrorCode error;  // ErrorCode_Success: expect the text
    const char* expected;
    // clang-format off
  } cases[] = {
    { "known",   2, 5,  ErrorCode_Success,       "234" },
    { "known",   0, 10, ErrorCode_Success,       "0123456789" },
    { "known",   4, 4,  ErrorCode_Success,       "" },
    { "unknown", 4, 4,  ErrorCode_Success,       "" },  // an empty range is never looked up
    { "known",   5, 4,  ErrorCode_BadRange,      nullptr },
    { "unknown", 5, 4,  ErrorCode_BadRange,      nullptr },
    { "known",   8, 11, ErrorCode_BadRange,      nullptr },
    { "unknown", 0, 1,  ErrorCode_InexistentFile, nullptr },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.uuid) + " " + std::to_string(c.start) + "-" + std::to_string(c.end));
    if (c.error == ErrorCode_Success)
    {
      EXPECT_EQ(c.expected, ReadRange(area, c.uuid, c.start, c.end));
    }
    else
    {
      ExpectMorvaneError(c.error, [&] { ReadRange(area, c.uuid, c.start, c.end); });
    }
  }
}

TEST(MemoryStorageArea, RemoveOfAnUnknownUuidIsNoError)
{
  MemoryStorageArea area;
  // An exception here would fail the test, so the bare call is the check.
  area.Remove("never", FileContentType_Dicom);

  area.Create("one", "x", 1, FileContentType_Dicom);
  area.Remove("one", FileContentType_Dicom);
  ExpectMorvaneError(ErrorCode_InexistentFile, [&] { Read(area, "one"); });
  area.Create("one", "again", 5, FileContentType_Dicom);  // the uuid is free again
  EXPECT_EQ("again", Read(area, "one"));
}

TEST(MemoryStorageArea, LogsTheContentTypeAsANumber)
{
  MemoryStorageArea area;
  LogCapture log;
  // The temporary string lives until Create returns, which is enough because the area copies the
  // bytes.
  area.Create("u", std::string(2048, 'x').data(), 2048, FileContentType_DicomAsJson);
  area.Read("u", FileContentType_DicomAsJson);
  // The attachment was created with another type and is still found, so the type does not select
  // it. A number without a named constant is logged as it is.
  area.ReadRange("u", static_cast<FileContentType>(1024), 1, 3);
  area.Remove("u", FileContentType_Dicom);

  const std::vector<std::string> expected = {
    "Creating attachment \"u\" of \"2\" type (size: " + Toolbox::GetHumanFileSize(2048) + ")",
    "Reading attachment \"u\" of \"2\" content type",
    "Reading attachment \"u\" of \"1024\" content type (range from 1 to 3)",
    "Deleting attachment \"u\" of type 1",
  };
  EXPECT_EQ(expected, log.Infos());
}

TEST(MemoryStorageArea, ConcurrentWritersReadersAndRemovers)
{
  MemoryStorageArea area;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
  {
    threads.emplace_back([&area, t] {
      for (int i = 0; i < 200; i++)
      {
        // The thread number is part of the uuid, so threads share the area but not their entries,
        // and each can predict what it reads.
        const std::string uuid = std::to_string(t) + "-" + std::to_string(i);
        // Length and letter identify the entry: t = 3 and i = 199 give 199 times 'd'. With i = 0
        // the content is empty.
        const std::string content(static_cast<size_t>(i), static_cast<char>('a' + t));
        area.Create(uuid, content.data(), content.size(), FileContentType_Dicom);
        EXPECT_EQ(content, Read(area, uuid));
        // Even entries are removed and odd ones stay, which is why "3-199" is found at the end and
        // "2-198" is not.
        if (i % 2 == 0)
        {
          area.Remove(uuid, FileContentType_Dicom);
        }
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }

  EXPECT_EQ(std::string(199, 'd'), Read(area, "3-199"));
  ExpectMorvaneError(ErrorCode_InexistentFile, [&] { Read(area, "2-198"); });
}
