#include "Cache/LeastRecentlyUsedIndex.h"
#include "ExpectThrows.h"

#include <gtest/gtest.h>

using namespace Morvane;

namespace
{
  // Empties the index from its oldest key on, the order in which it would evict.
  std::vector<std::string> Drain(LeastRecentlyUsedIndex<std::string, int>& index)
  {
    std::vector<std::string> keys;
    while (!index.IsEmpty())
    {
      int payload = -1;
      const std::string key = index.RemoveOldest(payload);
      keys.push_back(key + "=" + std::to_string(payload));
    }
    return keys;
  }
}

TEST(LeastRecentlyUsedIndex, EvictionOrderFollowsUse)
{
  const struct
  {
    const char* name;
    std::function<void(LeastRecentlyUsedIndex<std::string, int>&)> steps;
    std::vector<std::string> oldestFirst;
  } cases[] = {
    {"insertion order", [](LeastRecentlyUsedIndex<std::string, int>&) {}, {"a=1", "b=2", "c=3"}},
    {"made most recent",
     [](LeastRecentlyUsedIndex<std::string, int>& i) { i.MakeMostRecent("a"); },
     {"b=2", "c=3", "a=1"}},
    {"most recent again",
     [](LeastRecentlyUsedIndex<std::string, int>& i) { i.MakeMostRecent("c"); },
     {"a=1", "b=2", "c=3"}},
    {"tried",
     [](LeastRecentlyUsedIndex<std::string, int>& i) {
       int payload = 0;
       EXPECT_TRUE(i.TryMakeMostRecent("b", payload));
       EXPECT_EQ(2, payload);
       EXPECT_FALSE(i.TryMakeMostRecent("z", payload));
       EXPECT_EQ(2, payload);
     },
     {"a=1", "c=3", "b=2"}},
    {"invalidated",
     [](LeastRecentlyUsedIndex<std::string, int>& i) { EXPECT_EQ(2, i.Invalidate("b")); },
     {"a=1", "c=3"}},
    {"invalidated and added again",
     [](LeastRecentlyUsedIndex<std::string, int>& i) {
       i.Invalidate("a");
       i.Add("a", 9);
     },
     {"b=2", "c=3", "a=9"}},
    {"looked up",
     [](LeastRecentlyUsedIndex<std::string, int>& i) {
       int payload = 0;
       EXPECT_TRUE(i.Contains("a", payload));  // a lookup is no use
       EXPECT_EQ(1, payload);
       EXPECT_FALSE(i.Contains("z"));
     },
     {"a=1", "b=2", "c=3"}},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    LeastRecentlyUsedIndex<std::string, int> index;
    index.Add("a", 1);
    index.Add("b", 2);
    index.Add("c", 3);
    c.steps(index);
    EXPECT_EQ(c.oldestFirst.size(), index.GetSize());
    EXPECT_EQ(c.oldestFirst, Drain(index));
  }
}

TEST(LeastRecentlyUsedIndex, MisuseIsRefused)
{
  LeastRecentlyUsedIndex<std::string, int> index;
  int payload = 0;
  ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { index.RemoveOldest(payload); });
  ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { index.GetOldest(); });
  ExpectMorvaneError(ErrorCode_InexistentItem, [&] { index.MakeMostRecent("a"); });
  ExpectMorvaneError(ErrorCode_InexistentItem, [&] { index.Invalidate("a"); });

  index.Add("a", 1);
  ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { index.Add("a", 2); });
  EXPECT_EQ(1u, index.GetSize());
  EXPECT_EQ(1, index.Invalidate("a"));  // the refused Add changed nothing
  EXPECT_TRUE(index.IsEmpty());

  LeastRecentlyUsedIndex<std::string> keysOnly;
  keysOnly.Add("x");
  keysOnly.Add("y");
  EXPECT_EQ("x", keysOnly.GetOldest());
  EXPECT_EQ("x", keysOnly.RemoveOldest());
}
