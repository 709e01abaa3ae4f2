#include "util/program.h"

#include <gtest/gtest.h>

namespace aud {
namespace {

TEST(ProgramLine, NamesTheProgramInFrontAndEndsTheLine)
{
    EXPECT_EQ(program_line("aud-screen", "input ended"), "aud-screen: input ended\n");
    EXPECT_EQ(program_line("aud-screen-export", ""), "aud-screen-export: \n");
}

TEST(ProgramLine, ShowsControlsAndBytesThatAreNotUtf8AsHex)
{
    // A file name can hold anything but '/' and NUL: an escape sequence,
    // a C1 control (U+009B, a terminal's CSI), a line break, a stray byte.
    EXPECT_EQ(program_line("aud-screen-history", "a\x1b[2Jb.txt\xc2\x9b" "1m\nc\xff: No such file or directory"),
              "aud-screen-history: a\\x1b[2Jb.txt\\xc2\\x9b1m\\x0ac\\xff: No such file or directory\n");
    // Text already shown so, and ordinary names, stay as they are.
    EXPECT_EQ(program_line("aud-screen", "criterion 2: answer '\\x1b' is neither y nor n"),
              "aud-screen: criterion 2: answer '\\x1b' is neither y nor n\n");
    EXPECT_EQ(program_line("aud-screen-export", "caf\xc3\xa9 \\ 'x'.txt"), "aud-screen-export: caf\xc3\xa9 \\ 'x'.txt\n");
}

}  // namespace
}  // namespace aud
