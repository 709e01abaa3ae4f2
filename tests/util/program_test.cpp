#include "util/program.h"

#include <gtest/gtest.h>

namespace aud {
namespace {

TEST(ProgramLine, NamesTheProgramInFrontAndEndsTheLine)
{
    EXPECT_EQ(program_line("aud-screen", "input ended"), "aud-screen: input ended\n");
    EXPECT_EQ(program_line("aud-screen-export", ""), "aud-screen-export: \n");
}

}  // namespace
}  // namespace aud
