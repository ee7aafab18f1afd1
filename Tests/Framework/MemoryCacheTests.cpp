/*
 * Drives a cache limited by its number of pages that fills itself: on a miss, Access asks the
 * Provider for the key and keeps the Page it returns. Provider records requested keys and counts
 * living pages, which tells a reuse from a new load and shows when pages are destroyed. The log
 * captured meanwhile is then compared with an expected sequence.
 */
#include "Cache/MemoryCache.h"
#include "ExpectThrows.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace Morvane;

namespace
{
  class Page : public IDynamicObject
  {
  public:
    std::string key_;
    // Refers to the provider's counter, so the provider must outlive its pages.
    int& alive_;

    Page(const std::string& key, int& alive) : key_(key), alive_(alive) { alive_++; }

    virtual ~Page() override { alive_--; }
  };

  class Provider : public Deprecated::ICachePageProvider
  {
  public:
    std::vector<std::string> provided_;
    int alive_ = 0;

    virtual std::unique_ptr<IDynamicObject> Provide(const std::string& key) override
    {
      provided_.push_back(key);
      if (key == "failing")
      {
        throw MorvaneException(ErrorCode_InexistentItem);
      }
      return std::unique_ptr<IDynamicObject>(new Page(key, alive_));
    }
  };

  std::string Access(Deprecated::MemoryCache& cache, const std::string& key)
  {
    // Returns a copy of the key, because a later access may drop the page.
    return dynamic_cast<Page&>(cache.Access(key)).key_;
  }
}

TEST(DeprecatedMemoryCache, LoadsOnceKeepsAtMostItsPagesAndTracesWhatItDoes)
{
  LogCapture log;
  Logging::EnableTraceLevel(true);

  // Declared outside the cache's scope, since the count is read after the cache has destroyed its
  // pages.
  Provider provider;
  {
    Deprecated::MemoryCache cache(provider, 2);
    EXPECT_EQ("a", Access(cache, "a"));
    EXPECT_EQ("b", Access(cache, "b"));
    EXPECT_EQ("a", Access(cache, "a"));  // reused: "b" is now the oldest
    EXPECT_EQ("c", Access(cache, "c"));  // drops "b"
    EXPECT_EQ("a", Access(cache, "a"));
    EXPECT_EQ("b", Access(cache, "b"));  // provided again
    // Six accesses cause four loads; the two others found "a" in place.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "b"}), provider.provided_);
    EXPECT_EQ(2, provider.alive_);

    cache.Invalidate("b");
    cache.Invalidate("absent");
    EXPECT_EQ(1, provider.alive_);

    // A failing provider leaves no page behind and the cache usable.
    ExpectMorvaneError(ErrorCode_InexistentItem, [&] { cache.Access("failing"); });
    EXPECT_EQ("a", Access(cache, "a"));
  }
  EXPECT_EQ(0, provider.alive_);
  Logging::EnableTraceLevel(false);

  std::vector<std::string> traces;
  for (const std::string& line : log.Infos())
  {
    if (line.find("cache page") != std::string::npos)
    {
      traces.push_back(line);
    }
  }
  // Invalidating an absent key and the failed load add no line, and a drop comes before the
  // registration that needs the room.
  const std::vector<std::string> expected = {
    "Registering new data in a cache page",  // a
    "Registering new data in a cache page",  // b
    "Reusing a cache page",                  // a
    "Dropping the oldest cache page",        // c
    "Registering new data in a cache page",
    "Reusing a cache page",            // a
    "Dropping the oldest cache page",  // b
    "Registering new data in a cache page",
    "Invalidating a cache page",
    "Reusing a cache page",  // a, after the failure
  };
  EXPECT_EQ(expected, traces);

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [&] { Deprecated::MemoryCache cache(provider, 0); });
}
