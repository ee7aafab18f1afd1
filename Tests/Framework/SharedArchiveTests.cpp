/*
 * Checks that a SharedArchive holds a limited number of objects under generated ids, evicts the
 * least recently accessed one, and does not destroy an object that an Accessor is using. Each
 * Object counts itself in an atomic owned by the test, which makes destruction visible from
 * outside. The last test runs lookups, additions and removals on several threads at once.
 */
#include "Cache/SharedArchive.h"
#include "ExpectThrows.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Morvane;

namespace
{
  class Object : public IDynamicObject
  {
  private:
    // A reference, so the counter must outlive every object; the tests declare it before the
    // archive.
    std::atomic<int>& alive_;
    std::atomic<bool> destroyed_;

  public:
    explicit Object(std::atomic<int>& alive) : alive_(alive), destroyed_(false) { alive_++; }

    virtual ~Object() override
    {
      destroyed_ = true;
      alive_--;
    }

    bool IsDestroyed() const { return destroyed_; }
  };

  std::unique_ptr<IDynamicObject> NewObject(std::atomic<int>& alive)
  {
    return std::unique_ptr<IDynamicObject>(new Object(alive));
  }

  // Not a pure query: the lookup counts as an access and so protects the entry from being evicted
  // next. The accessor is released on return.
  bool Has(SharedArchive& archive, const std::string& id)
  {
    SharedArchive::Accessor accessor(archive, id);
    return accessor.IsValid();
  }
}

TEST(SharedArchive, DropsTheLeastRecentlyAccessedNotTheFirstAdded)
{
  std::atomic<int> alive(0);
  {
    SharedArchive archive(2);
    const std::string first = archive.Add(NewObject(alive));
    const std::string second = archive.Add(NewObject(alive));
    EXPECT_TRUE(Toolbox::IsUuid(first));
    EXPECT_NE(first, second);

    EXPECT_TRUE(Has(archive, first));  // "second" is now the least recently accessed
    // The archive holds two, so this third object pushes one out.
    const std::string third = archive.Add(NewObject(alive));

    EXPECT_TRUE(Has(archive, first));
    EXPECT_FALSE(Has(archive, second));
    EXPECT_TRUE(Has(archive, third));
    EXPECT_EQ(2, alive);

    std::list<std::string> ids = {"stale"};
    archive.List(ids);
    std::list<std::string> expected = {first, third};
    // The ids are generated, so their order of insertion says nothing about their sorted order, in
    // which List returns them.
    expected.sort();
    EXPECT_EQ(expected, ids);

    archive.Remove(first);
    // Removing an unknown id does nothing.
    archive.Remove("absent");
    EXPECT_EQ(1, alive);

    // Looking up a missing id does not throw; only asking for the item does.
    SharedArchive::Accessor missing(archive, first);
    EXPECT_FALSE(missing.IsValid());
    ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { missing.GetItem(); });
  }
  EXPECT_EQ(0, alive);

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [] { SharedArchive archive(0); });
  SharedArchive archive(1);
  ExpectMorvaneError(ErrorCode_NullPointer, [&] { archive.Add(nullptr); });
}

TEST(SharedArchive, AnAccessedObjectIsNeverDestroyedUnderItsUser)
{
  std::atomic<int> alive(0);
  std::atomic<int> seenDestroyed(0);
  std::atomic<int> accessed(0);
  {
    SharedArchive archive(4);
    std::vector<std::string> ids;
    for (int i = 0; i < 4; i++)
    {
      ids.push_back(archive.Add(NewObject(alive)));
    }

    std::vector<std::thread> threads;
    // Users look objects up and use them, while others add (evicting) and remove.
    for (int t = 0; t < 4; t++)
    {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; i++)
        {
          std::list<std::string> current;
          archive.List(current);
          for (const std::string& id : current)
          {
            SharedArchive::Accessor accessor(archive, id);
            // The list is a snapshot, so an id may have been removed or evicted before it is
            // looked up.
            if (accessor.IsValid())
            {
              accessed++;
              if (dynamic_cast<Object&>(accessor.GetItem()).IsDestroyed())
              {
                seenDestroyed++;
              }
            }
          }
        }
      });
    }
    for (int t = 0; t < 2; t++)
    {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 2000; i++)
        {
          const std::string id = archive.Add(NewObject(alive));
          // Each adder removes about a third of its own objects. The other adder may have evicted
          // the object already, in which case the removal has nothing to do.
          if ((i + t) % 3 == 0)
          {
            archive.Remove(id);
          }
        }
      });
    }
    for (std::thread& thread : threads)
    {
      thread.join();
    }

    std::list<std::string> remaining;
    archive.List(remaining);
    EXPECT_LE(remaining.size(), 4u);
    // Every living object must still be listed, which shows that evicted and removed ones were
    // really destroyed.
    EXPECT_EQ(static_cast<int>(remaining.size()), alive.load());
  }
  // Without one successful access, the next check would pass without having tested anything.
  EXPECT_GT(accessed, 0);
  EXPECT_EQ(0, seenDestroyed);
  EXPECT_EQ(0, alive);
}
