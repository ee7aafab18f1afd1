/*
 * Checks two buffers through IMemoryBuffer: one takes over or copies a std::string, the other owns
 * a raw block together with the function that frees it. ContentOf turns either into a string for
 * comparison. The malloc tests build blocks with Allocate and pass RecordingFree, so released_
 * shows which blocks were freed and in what order. That list is shared by these tests, so the
 * fixture empties it before each one.
 */
#include "ExpectThrows.h"
#include "FileStorage/MallocMemoryBuffer.h"
#include "FileStorage/StringMemoryBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Morvane;

namespace
{
  std::string ContentOf(const IMemoryBuffer& buffer)
  {
    // An empty buffer may report a null pointer, so the size is tested before the data is touched.
    return buffer.GetSize() == 0
             ? std::string()
             : std::string(static_cast<const char*>(buffer.GetData()), buffer.GetSize());
  }

  // Every pointer handed to the release function, in order; the memory is freed too.
  std::vector<void*> released_;

  void RecordingFree(void* buffer)
  {
    // By the time a test reads the list the block is gone, so an entry must not be dereferenced.
    released_.push_back(buffer);
    free(buffer);
  }

  // The block has no terminator, so its length must be given to Assign separately. The caller owns
  // it until Assign accepts it.
  void* Allocate(const std::string& content)
  {
    char* buffer = static_cast<char*>(malloc(content.size()));
    std::copy(content.begin(), content.end(), buffer);
    return buffer;
  }

  class MallocMemoryBufferTest : public ::testing::Test
  {
  protected:
    void SetUp() override { released_.clear(); }
  };
}

TEST(StringMemoryBuffer, SwapTakesTheBytesAndMoveHandsThemOn)
{
  // The explicit length keeps the embedded zero; without it the string would end after "a".
  const std::string bytes("a\0b\xff", 4);
  std::string source = bytes;

  std::unique_ptr<StringMemoryBuffer> buffer = StringMemoryBuffer::CreateFromSwap(source);
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(bytes, ContentOf(*buffer));

  std::string target = "old";
  buffer->MoveToString(target);
  EXPECT_EQ(bytes, target);
  EXPECT_EQ(0u, buffer->GetSize());
  EXPECT_EQ(nullptr, buffer->GetData()) << "an empty buffer has no data";
}

TEST(StringMemoryBuffer, CopiesOfARange)
{
  const std::string source = "0123456789";

  // Ranges are half open: 2 to 5 takes the characters at 2, 3 and 4, hence "234". 11 to 11 is
  // empty but starts past the end at 10, so it is refused.
  const struct
  {
    size_t start;
    size_t end;
    const char* expected;  // null: ErrorCode_ParameterOutOfRange
    // clang-format off
  } cases[] = {
    { 0, 10, "0123456789" },
    { 2, 5,  "234" },
    { 4, 4,  "" },
    { 9, 11, nullptr },   // beyond the string
    { 5, 4,  nullptr },   // end below start
    { 11, 11, nullptr },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    if (c.expected == nullptr)
    {
      ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                         [&] { StringMemoryBuffer::CreateFromCopy(source, c.start, c.end); });
    }
    else
    {
      EXPECT_EQ(c.expected, ContentOf(*StringMemoryBuffer::CreateFromCopy(source, c.start, c.end)));
    }
  }

  EXPECT_EQ(source, ContentOf(*StringMemoryBuffer::CreateFromCopy(source)));
  EXPECT_EQ("0123456789", source) << "a copy leaves its source alone";
}

TEST_F(MallocMemoryBufferTest, ReleasesEachContentExactlyOnce)
{
  void* first = Allocate("first");
  void* second = Allocate("second!");
  {
    // The inner scope makes the destructor run before the final check of the list.
    MallocMemoryBuffer buffer;
    buffer.Assign(first, 5, RecordingFree);
    EXPECT_EQ("first", ContentOf(buffer));

    buffer.Assign(second, 7, RecordingFree);
    ASSERT_EQ(std::vector<void*>{first}, released_) << "Assign releases what was there";
    EXPECT_EQ("second!", ContentOf(buffer));
  }
  EXPECT_EQ((std::vector<void*>{first, second}), released_) << "destruction releases the rest";
}

TEST_F(MallocMemoryBufferTest, MoveToStringCopiesThenReleases)
{
  void* data = Allocate(std::string("x\0y", 3));
  MallocMemoryBuffer buffer;
  buffer.Assign(data, 3, RecordingFree);

  std::string target = "longer old content";
  buffer.MoveToString(target);
  EXPECT_EQ(std::string("x\0y", 3), target);
  // The buffer is still in scope here, so this release came from MoveToString and not from the
  // destructor.
  EXPECT_EQ(std::vector<void*>{data}, released_);
  EXPECT_EQ(nullptr, buffer.GetData());
  EXPECT_EQ(0u, buffer.GetSize());

  buffer.Clear();  // empty: nothing more to release
  EXPECT_EQ(1u, released_.size());
}

TEST_F(MallocMemoryBufferTest, RefusedAssignmentsLeaveItEmptyAndTheMemoryToTheCaller)
{
  void* previous = Allocate("previous");
  char stack[4] = {'a', 'b', 'c', 'd'};

  MallocMemoryBuffer buffer;
  buffer.Assign(previous, 8, RecordingFree);
  // The old block is released before the new pointer is refused, so a failed Assign does not bring
  // the previous content back.
  ExpectMorvaneError(ErrorCode_NullPointer, [&] { buffer.Assign(nullptr, 4, RecordingFree); });
  EXPECT_EQ(std::vector<void*>{previous}, released_) << "the old content went first";
  EXPECT_EQ(nullptr, buffer.GetData());

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, "No valid free() function provided",
                     [&] { buffer.Assign(stack, 4, nullptr); });
  EXPECT_EQ(nullptr, buffer.GetData()) << "memory that cannot be released is not taken";
  EXPECT_EQ(0u, buffer.GetSize());

  // Nothing to release: a pointer without bytes may come without a release function.
  buffer.Assign(stack, 0, nullptr);
  // With zero bytes the given pointer is still kept and returned, unlike the emptied string buffer
  // above, which reports null.
  EXPECT_EQ(stack, buffer.GetData());
  buffer.Clear();
  EXPECT_EQ(1u, released_.size()) << "the stack array was never handed to a release function";
}
