/*
 * Checks the two limits with times passed in by hand, so nothing sleeps and the results do not
 * depend on the machine's speed. The bucket refills with elapsed time up to its burst, and the
 * counter tracks open connections by address.
 */
#include "server/rate_limit.h"

#include <gtest/gtest.h>

namespace server {
namespace {

using std::chrono::milliseconds;

TEST(TokenBucket, AllowsTheBurstThenTheRateAndRefillsOnlyToTheBurst) {
  // Ten tokens a second with a burst of three, so one token returns every 100 ms.
  TokenBucket bucket(10, 3);
  const Clock::time_point start{};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(start)) << i;
  EXPECT_FALSE(bucket.take(start));
  EXPECT_FALSE(bucket.take(start + milliseconds(50)));  // half a token back
  EXPECT_TRUE(bucket.take(start + milliseconds(100)));
  EXPECT_FALSE(bucket.take(start + milliseconds(100)));
  // A long rest gives back the burst, never more.
  const Clock::time_point later = start + std::chrono::seconds(60);
  // Sixty seconds at this rate would make 600 tokens, yet only three are there.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(later)) << i;
  EXPECT_FALSE(bucket.take(later));
}

TEST(TokenBucket, TakesAmountsWholeOrNotAtAll) {
  TokenBucket bytes(1000, 4000);
  const Clock::time_point start{};
  EXPECT_TRUE(bytes.take(start, 3000));
  // 1000 of the 4000 are left, so 1500 is refused and takes nothing, which is why the next 1000
  // still passes.
  EXPECT_FALSE(bytes.take(start, 1500));
  EXPECT_TRUE(bytes.take(start, 1000));
  EXPECT_TRUE(bytes.take(start + std::chrono::seconds(2), 2000));
}

TEST(TokenBucket, ATimeGoingBackGivesNothing) {
  TokenBucket bucket(1, 1);
  const Clock::time_point start = Clock::time_point{} + std::chrono::seconds(10);
  EXPECT_TRUE(bucket.take(start));
  EXPECT_FALSE(bucket.take(start - std::chrono::seconds(5)));
  // Had the earlier time been kept as the last refill, 5.9 seconds would seem to have passed and
  // this would succeed. Counted from start, only 0.9 of a token is back.
  EXPECT_FALSE(bucket.take(start + milliseconds(900)));
  EXPECT_TRUE(bucket.take(start + milliseconds(1000)));
}

TEST(ConnectionCounter, LimitsEachAddressApartAndFreesOnRelease) {
  ConnectionCounter counter(2);
  EXPECT_TRUE(counter.admit("10.0.0.1"));
  EXPECT_TRUE(counter.admit("10.0.0.1"));
  EXPECT_FALSE(counter.admit("10.0.0.1"));
  EXPECT_TRUE(counter.admit("10.0.0.2"));
  EXPECT_EQ(counter.openFrom("10.0.0.1"), 2);
  counter.release("10.0.0.1");
  // The refused third attempt was not counted, so a single release is enough to make room.
  EXPECT_TRUE(counter.admit("10.0.0.1"));
  counter.release("10.0.0.9");  // never admitted: nothing changes
  EXPECT_EQ(counter.openFrom("10.0.0.9"), 0);
  EXPECT_EQ(counter.openFrom("10.0.0.2"), 1);
}

}  // namespace
}  // namespace server
