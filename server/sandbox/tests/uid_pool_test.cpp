/*
 * Checks the pool on ranges small enough to exhaust: that ids are unique, that returns are counted
 * once, and in what order ids come round again.
 */
#include "server/sandbox/uid_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace server::sandbox {
namespace {

TEST(UidPool, LendsEachIdOnceUntilEmptyThenAgainWhatIsGivenBack) {
  UidPool pool(60000, 3);
  std::set<uid_t> lent;
  for (int i = 0; i < 3; ++i) {
    const std::optional<uid_t> uid = pool.take();
    ASSERT_TRUE(uid);
    EXPECT_GE(*uid, 60000u);
    EXPECT_LE(*uid, 60002u);
    lent.insert(*uid);
  }
  EXPECT_EQ(lent.size(), 3u);
  EXPECT_EQ(pool.take(), std::nullopt);
  EXPECT_EQ(pool.available(), 0u);

  pool.giveBack(60001);
  pool.giveBack(60001);  // twice: still one id back
  pool.giveBack(59999);  // never lent
  EXPECT_EQ(pool.available(), 1u);
  EXPECT_EQ(pool.take(), 60001u);
  EXPECT_EQ(pool.take(), std::nullopt);
}

TEST(UidPool, AFreedIdWaitsWhileOthersAreFree) {
  UidPool pool(60000, 3);
  // The search now starts at 60001, so 60000 comes last though it is free.
  const uid_t first = *pool.take();
  pool.giveBack(first);
  EXPECT_NE(pool.take(), first);
}

TEST(UidPool, RefusesRootAndARangePastTheLastId) {
  EXPECT_THROW(UidPool(0, 10), std::invalid_argument);
  // With a 32-bit uid_t this is 4294967291, and adding 9 wraps round to 4, below the first id.
  EXPECT_THROW(UidPool(static_cast<uid_t>(-5), 10), std::invalid_argument);
}

}  // namespace
}  // namespace server::sandbox
