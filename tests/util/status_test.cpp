/*
 * Checks Status. An ok value stays ok with an empty message whatever context or detail is added. A
 * failure builds its message as the context, then the errno text, then the added details.
 */
#include "util/status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace aud {
namespace {

TEST(Status, OkCarriesNoMessageAndStaysOkWhateverIsAdded)
{
    const Status ok;
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.message(), "");
    EXPECT_TRUE(ok.within("context").ok());
    EXPECT_TRUE(ok.adding("; more").ok());
    EXPECT_EQ(ok.within("context").message(), "");
}

TEST(Status, AFailureGathersItsContextInFrontAndDetailsBehind)
{
    const Status failed = Status::from_errno(ENOSPC).adding("; a partial block may remain");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.within("cannot write record file x").message(),
              "cannot write record file x: No space left on device; a partial block may remain");
    // Failure is kept apart from the message, so an empty message is still a failure.
    EXPECT_EQ(Status::error("").within("a").ok(), false) << "an empty message is still a failure";
}

}  // namespace
}  // namespace aud
