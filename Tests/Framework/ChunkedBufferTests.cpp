/*
 * Checks that ChunkedBuffer gives back the bytes in the order they were written, however they were
 * split between pending bytes and chunks. A table of capacities and write sequences goes through
 * AddChunk, with the byte count compared after each write, and then through Flatten, which hands
 * over the content and empties the buffer. A second test mixes the AddChunk overloads, changes the
 * capacity while bytes are pending and reuses the buffer after Clear.
 */
#include "ChunkedBuffer.h"

#include <gtest/gtest.h>

using namespace Morvane;

TEST(ChunkedBuffer, GivesBackEveryByteInOrder)
{
  const std::string small = "abc";
  const std::string large(20000, 'x');
  // 3 + 16381 = 16384: after "abc" this fills the default capacity to the last byte, and the next
  // write is the first that does not fit.
  const std::string fits(16381, 'y');
  const struct
  {
    size_t capacity;
    std::vector<std::string> writes;
    const char* proves;
  } cases[] = {
    {16384, {small, large}, "a pending write, then one too large for the buffer"},
    {16384, {small, fits, small}, "the buffer filled exactly, then overflowing"},
    {16384, {large, small, "", small}, "an empty write in the middle"},
    {0, {small, large, small}, "no pending buffer: every write is a chunk"},
    {1, {small, "d", "e"}, "a one-byte pending buffer"},
    {8, {"1234", "5678", "9", "abcdefgh", "ij"}, "writes of the capacity exactly"},
  };
  for (const auto& test : cases)
  {
    ChunkedBuffer buffer;
    EXPECT_EQ(16384u, buffer.GetPendingBufferSize());
    buffer.SetPendingBufferSize(test.capacity);
    EXPECT_EQ(test.capacity, buffer.GetPendingBufferSize());
    std::string expected;
    for (const std::string& write : test.writes)
    {
      buffer.AddChunk(write);
      expected += write;
      EXPECT_EQ(expected.size(), buffer.GetNumBytes()) << test.proves;
    }
    // Flatten must replace what the target holds, not append to it.
    std::string flat = "stale";
    buffer.Flatten(flat);
    EXPECT_EQ(expected, flat) << test.proves;
    EXPECT_EQ(0u, buffer.GetNumBytes()) << test.proves;
    buffer.Flatten(flat);
    EXPECT_EQ("", flat) << "flattening empties the buffer: " << test.proves;
  }
}

TEST(ChunkedBuffer, TakesPointersIteratorsAndCapacityChangesMidway)
{
  ChunkedBuffer buffer;
  const std::string text = "0123456789";
  buffer.AddChunk(text.data(), 3);
  buffer.AddChunk(text.begin() + 3, text.begin() + 6);
  // An empty range is valid input and adds nothing.
  buffer.AddChunk(text.begin() + 6, text.begin() + 6);
  buffer.SetPendingBufferSize(2);  // keeps the six pending bytes
  buffer.AddChunk(text.begin() + 6, text.end());
  EXPECT_EQ(10u, buffer.GetNumBytes());
  std::string flat;
  buffer.Flatten(flat);
  EXPECT_EQ(text, flat);

  buffer.AddChunk(text);
  buffer.AddChunk(std::string(30000, 'z'));
  buffer.Clear();
  EXPECT_EQ(0u, buffer.GetNumBytes());
  buffer.AddChunk("after", 5);
  buffer.Flatten(flat);
  EXPECT_EQ("after", flat) << "Clear drops chunks and pending bytes alike";
}
