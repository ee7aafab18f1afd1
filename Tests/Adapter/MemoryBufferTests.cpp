/*
 * Checks the two wrappers that own memory given out by the host, MemoryBuffer and MorvaneString.
 * The tests fill them through host services and then compare the fake host's counts of releases
 * and live allocations with what refilling, moving and destroying should cause. Further tests
 * cover refused sizes, error codes, JSON conversion and the case where the global context is
 * missing. Releasing a block needs that context, so the test that removes it has to restore it
 * before its buffers are destroyed.
 */
#include "AdapterFixture.h"

#include <cstdlib>
#include <cstring>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

class MemoryBufferTest : public AdapterTest
{
};


TEST_F(MemoryBufferTest, RefillingReleasesThePreviousAnswerExactlyOnce)
{
  host_.AnswerGet("/first", "one");
  host_.AnswerGet("/second", "two");

  MemoryBuffer buffer;
  ASSERT_TRUE(buffer.RestApiGet("/first", false));
  ASSERT_TRUE(buffer.RestApiGet("/second", false));

  // The host received an emptied record for the second call, and the first block is back.
  auto calls = host_.Calls(MorvanePluginService_RestApiGet);
  ASSERT_EQ(2u, calls.size());
  EXPECT_TRUE(calls[1].targetWasEmpty);
  // The block of "/first" was released and that of "/second" is still held, hence one of each.
  EXPECT_EQ(1u, host_.Releases());
  EXPECT_EQ(1u, host_.LiveAllocations());

  std::string text;
  buffer.ToString(text);
  EXPECT_EQ("two", text);

  // A failed refill also releases what was held, and the buffer is left empty.
  EXPECT_FALSE(buffer.RestApiGet("/missing", false));
  EXPECT_TRUE(buffer.IsEmpty());
  // The block holding "two" is the second release, although the request that caused it brought
  // nothing.
  EXPECT_EQ(2u, host_.Releases());
}


TEST_F(MemoryBufferTest, OwnershipMovesOnlyThroughAssignSwapAndRelease)
{
  host_.AnswerGet("/a", "aaa");
  host_.AnswerGet("/b", "bb");

  MemoryBuffer a, b;
  ASSERT_TRUE(a.RestApiGet("/a", false));
  ASSERT_TRUE(b.RestApiGet("/b", false));

  a.Swap(b);
  // The sizes tell the blocks apart: "aaa" has three bytes and "bb" two, so after the swap a holds
  // "bb".
  EXPECT_EQ(2u, a.GetSize());
  EXPECT_EQ(3u, b.GetSize());

  // Assign takes the record over and empties it; the buffer's previous block is released.
  MorvanePluginMemoryBuffer record = b.Release();
  EXPECT_TRUE(b.IsEmpty());
  a.Assign(record);
  EXPECT_EQ(nullptr, record.data);
  EXPECT_EQ(0u, record.size);
  EXPECT_EQ(3u, a.GetSize());
  // The one release is "bb", which a held when Assign came. The block of "aaa" went from b through
  // the record to a without being freed.
  EXPECT_EQ(1u, host_.Releases());

  // Released data belongs to the caller, who must give it back itself.
  MorvanePluginMemoryBuffer taken = a.Release();
  EXPECT_EQ(1u, host_.LiveAllocations());
  host_.ReleaseForTest(taken.data);

  a.Clear();  // already empty: nothing to release
  // The second release is the one made by hand for the taken block; Clear added none.
  EXPECT_EQ(2u, host_.Releases());
}


TEST_F(MemoryBufferTest, CopyConstructorAllocatesThroughTheHost)
{
  MemoryBuffer copy("hello", 5);
  auto calls = host_.Calls(MorvanePluginService_CreateMemoryBuffer);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(5u, calls[0].numbers[0]);
  // Compared with memcmp because the buffer has exactly five bytes and no terminating zero.
  EXPECT_EQ(0, memcmp("hello", copy.GetData(), 5));

  MemoryBuffer empty("", 0);
  EXPECT_EQ(0u, empty.GetSize());
}


TEST_F(MemoryBufferTest, CopyConstructorRefusals)
{
  // Beyond 32 bits the host is not asked at all; the data is never read.
  char small = 'x';
  EXPECT_EQ(Morvane::ErrorCode_OutOfMemory,
            ThrownCode([&] { MemoryBuffer b(&small, size_t(1) << 32); }));
  // The size is one more than 32 bits can hold. It has to be refused before the call, since cut
  // down to 32 bits it would become 0.
  EXPECT_EQ(0u, host_.CallCount());

  host_.FailService(MorvanePluginService_CreateMemoryBuffer, 4);
  EXPECT_EQ(Morvane::ErrorCode_OutOfMemory, ThrownCode([] { MemoryBuffer b("abc", 3); }));
}


// CheckHttp returns true for 0 and false for 7 and 17, and throws the code itself for 9 and -1.
// Check throws for each nonzero code of the table. Both must leave the buffer empty.
TEST_F(MemoryBufferTest, CheckEmptiesWithoutReleasing)
{
  const struct
  {
    MorvanePluginErrorCode code;
    bool checkHttpResult;
    bool checkHttpThrows;
  } cases[] = {
    {0, true, false}, {7, false, false}, {17, false, false}, {9, false, true}, {-1, false, true},
  };

  for (const auto& c : cases)
  {
    // A record that the host left filled after a failure must not be released: it is garbage.
    char garbage[4];
    // Declared inside the loop, so its destructor runs for each case. If the record still pointed
    // to the array on the stack, the destructor would hand that address to the host.
    MemoryBuffer buffer;
    (*buffer)->data = (c.code == 0 ? nullptr : garbage);
    (*buffer)->size = (c.code == 0 ? 0 : 4);

    if (c.checkHttpThrows)
    {
      EXPECT_EQ(c.code, ThrownCode([&] { buffer.CheckHttp(c.code); })) << c.code;
    }
    else
    {
      EXPECT_EQ(c.checkHttpResult, buffer.CheckHttp(c.code)) << c.code;
    }
    EXPECT_TRUE(buffer.IsEmpty()) << c.code;

    (*buffer)->data = (c.code == 0 ? nullptr : garbage);
    // Only the pointer was set again for this second half; CheckHttp has already put the size back
    // to zero.
    if (c.code == 0)
    {
      buffer.Check(c.code);
    }
    else
    {
      EXPECT_EQ(c.code, ThrownCode([&] { buffer.Check(c.code); })) << c.code;
    }
    EXPECT_EQ(nullptr, buffer.GetData()) << c.code;
  }
  EXPECT_TRUE(host_.MemoryErrors().empty());
}


TEST_F(MemoryBufferTest, ToJsonRefusesEmptyAndInvalidBodies)
{
  host_.AnswerGet("/empty", "");
  host_.AnswerGet("/bad", "{ not json");
  host_.AnswerGet("/good", R"({"a": 1 /* kept */})");

  Json::Value target;
  MemoryBuffer buffer;
  ASSERT_TRUE(buffer.RestApiGet("/empty", false));
  // An empty body is refused before parsing, so no parse error is logged.
  EXPECT_EQ(Morvane::ErrorCode_InternalError, ThrownCode([&] { buffer.ToJson(target); }));
  EXPECT_TRUE(Errors().empty());

  ASSERT_TRUE(buffer.RestApiGet("/bad", false));
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, ThrownCode([&] { buffer.ToJson(target); }));
  auto errors = Errors();
  // Two layers report: the reader says why parsing failed, then the buffer says that the
  // conversion failed.
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(0u, errors[0].find("Cannot parse JSON: "));
  // Requires some text after the prefix, so the parser's explanation may not be lost.
  EXPECT_GT(errors[0].size(), strlen("Cannot parse JSON: "));
  EXPECT_EQ("Cannot convert some memory buffer to JSON", errors[1]);

  ASSERT_TRUE(buffer.RestApiGet("/good", false));
  // The comment in the body is accepted, so ToJson uses a reader that allows comments.
  buffer.ToJson(target);
  EXPECT_EQ(1, target["a"].asInt());
}


TEST_F(MemoryBufferTest, ReleasingWithoutContextIsASequenceError)
{
  host_.AnswerGet("/a", "x");
  MemoryBuffer buffer;
  // The buffer has to hold a block here, as releasing that block is what needs the context.
  ASSERT_TRUE(buffer.RestApiGet("/a", false));

  ResetGlobalContext();
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, ThrownCode([&] { buffer.Clear(); }));
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls,
            ThrownCode([&] { buffer.RestApiGet("/a", false); }));

  MemoryBuffer empty;
  empty.Clear();  // an empty buffer needs no context
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls,
            ThrownCode([&] { empty.RestApiGet("/a", false); }));

  // Must happen before the locals are destroyed, because a buffer that still holds a block needs
  // the context in its destructor.
  SetGlobalContext(host_.GetContext());
}


class MorvaneStringTest : public AdapterTest
{
protected:
  // A string as the host would hand it out, through its configuration service.
  char* HostString(const std::string& text)
  {
    // Calls the service directly, without a wrapper, so the returned pointer has no owner yet. The
    // caller must pass it to something that releases it; it stays null if the service writes
    // nothing.
    host_.SetConfiguration(text);
    char* result = nullptr;
    MorvanePluginRetrieveDynamicString record{&result, nullptr};
    host_.GetContext()->InvokeService(host_.GetContext(), MorvanePluginService_GetConfiguration,
                                      &record);
    return result;
  }
};


TEST_F(MorvaneStringTest, OwnsAndReleasesOnReassignAndDestruction)
{
  {
    MorvaneString s;
    s.Assign(HostString("first"));
    s.Assign(HostString("second"));
    EXPECT_EQ(1u, host_.Releases());

    std::string text;
    s.ToString(text);
    EXPECT_EQ("second", text);

    s.Assign(nullptr);
    EXPECT_EQ(nullptr, s.GetContent());
    // Filled beforehand to show that ToString overwrites the target with an empty string when
    // there is no content.
    text = "kept?";
    s.ToString(text);
    EXPECT_EQ("", text);

    s.Assign(HostString("third"));
  }
  // "first" went at the second Assign, "second" at the null one and "third" in the destructor.
  EXPECT_EQ(3u, host_.Releases());
}


TEST_F(MorvaneStringTest, ParsesWithOrWithoutComments)
{
  MorvaneString s;
  // The newline ends the line comment; without it the object would belong to the comment.
  s.Assign(HostString("// leading\n{ \"a\" : 1 }"));

  Json::Value with, without;
  s.ToJson(with);
  s.ToJsonWithoutComments(without);
  EXPECT_TRUE(with.hasComment(Json::commentBefore));
  EXPECT_FALSE(without.hasComment(Json::commentBefore));
  EXPECT_EQ(1, without["a"].asInt());

  // A string that was never assigned is refused by both conversions, and unlike an empty
  // MemoryBuffer it logs a line each time.
  MorvaneString null;
  EXPECT_EQ(Morvane::ErrorCode_InternalError, ThrownCode([&] { null.ToJson(with); }));
  EXPECT_EQ(Morvane::ErrorCode_InternalError,
            ThrownCode([&] { null.ToJsonWithoutComments(with); }));
  EXPECT_EQ((std::vector<std::string>{"Cannot convert an empty memory buffer to JSON",
                                      "Cannot convert an empty memory buffer to JSON"}),
            Errors());

  s.Assign(HostString("[1,"));
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, ThrownCode([&] { s.ToJson(with); }));
  // Looks only at the last entry, since the two earlier lines are still in the log.
  EXPECT_EQ("Cannot convert some memory buffer to JSON", Errors().back());
}
