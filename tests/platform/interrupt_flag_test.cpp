/*
 * Checks that nested InterruptsDisabled guards hold the flag until the outermost one ends, and
 * that the onEnabled callback runs then only if an interrupt was marked waiting.
 */
#include "platform/interrupt_flag.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(InterruptFlag, SavingAndRestoringNestAndOnlyAWaitingInterruptIsLookedFor) {
  InterruptFlag flag;
  int released = 0;
  flag.onEnabled([&] { ++released; });
  {
    InterruptsDisabled outer(flag);
    EXPECT_TRUE(flag.held());
    {
      InterruptsDisabled inner(flag);
      EXPECT_TRUE(flag.held());
    }
    EXPECT_TRUE(flag.held()) << "the inner restore keeps the outer state";
  }
  EXPECT_FALSE(flag.held());
  EXPECT_EQ(released, 0) << "nothing waited";
  {
    InterruptsDisabled cli(flag);
    flag.setWaiting(true);
    { InterruptsDisabled inner(flag); }
    // The outer guard still holds the flag, so the inner one's end must not run the callback.
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1) << "given up entirely with an interrupt waiting";
}

}  // namespace
}  // namespace platform
