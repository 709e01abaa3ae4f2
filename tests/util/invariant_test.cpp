// A broken invariant of the program itself: said on standard error, then
// the run aborts.
#include "util/invariant.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(InvariantBrokenDeathTest, SaysWhichAndAborts)
{
    EXPECT_EXIT(aud::invariant_broken("the blocks changed shape"), testing::KilledBySignal(SIGABRT),
                "^internal error: the blocks changed shape\n$");
}

}  // namespace
