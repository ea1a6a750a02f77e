// The owner template with a fake resource: every held value is closed exactly once, whatever
// verb lets go of it, and values the owner does not hold are never closed.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/win/unique.h"

namespace qx::win {
namespace {

std::vector<int> g_closed;

void CloseFake(int v) { g_closed.push_back(v); }
bool IsFake(int v) { return v > 0; }  // 0 and negative values are "none"

using FakeOwner = Unique<int, &CloseFake, &IsFake>;

class UniqueTest : public ::testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueTest, EachVerbClosesWhatItLetsGoOfOnce) {
  struct Case {
    const char* Name;
    void (*Run)();
    std::vector<int> Closed;
  } cases[] = {
      {"owner goes", [] { FakeOwner o(7); }, {7}},
      {"Reset closes the old value and keeps the new one",
       [] {
         FakeOwner o(7);
         o.Reset(8);
         EXPECT_EQ(o.Get(), 8);
       },
       {7, 8}},
      {"Put closes before handing out the slot",
       [] {
         FakeOwner o(7);
         *o.Put() = 9;
         EXPECT_EQ(o.Get(), 9);
       },
       {7, 9}},
      {"Release hands the value over without closing it",
       [] {
         FakeOwner o(7);
         EXPECT_EQ(o.Release(), 7);
         EXPECT_FALSE(o);
       },
       {}},
      {"a value that is none is never closed", [] { FakeOwner o(-1); }, {}},
      {"move construction leaves one owner",
       [] {
         FakeOwner a(7);
         FakeOwner b(std::move(a));
         EXPECT_FALSE(a);
         EXPECT_EQ(b.Get(), 7);
       },
       {7}},
      {"move assignment closes the target's value first",
       [] {
         FakeOwner a(7), b(8);
         b = std::move(a);
         EXPECT_EQ(b.Get(), 7);
       },
       {8, 7}},
      {"self move assignment keeps the value",
       [] {
         FakeOwner a(7);
         FakeOwner& same = a;
         a = std::move(same);
         EXPECT_EQ(a.Get(), 7);
       },
       {7}},
  };
  for (const Case& c : cases) {
    g_closed.clear();
    c.Run();
    EXPECT_EQ(g_closed, c.Closed) << c.Name;
  }
}

std::vector<const int*> g_freed;
void FreeFake(const int* p) { g_freed.push_back(p); }

TEST_F(UniqueTest, PointerOwnersTreatNullAsNone) {
  g_freed.clear();
  const int object = 0;
  {
    Unique<const int*, &FreeFake> none;
    EXPECT_FALSE(none);
    Unique<const int*, &FreeFake> held(&object);
    EXPECT_TRUE(held);
    none.Reset();
  }
  EXPECT_EQ(g_freed, std::vector<const int*>{&object});
}

}  // namespace
}  // namespace qx::win
