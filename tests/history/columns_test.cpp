// The columns the history's tables are set in.
#include "history/columns.h"

#include <gtest/gtest.h>

namespace {

TEST(AlignedColumns, PadsByCharactersAlignsNumbersRightAndEndsLinesWithoutSpaces)
{
    // The name's last two bytes form one character, so it is padded as three characters, not four;
    // its empty note ends the line right after 12.
    const std::string text = aud::aligned_columns({{"name", "n", "note"}, {"Zo\xc3\xab", "12", ""}, {"Al", "3", "x"}},
                                                  {aud::Align::left, aud::Align::right, aud::Align::left});
    EXPECT_EQ(text,
              "name   n  note\n"
              "Zo\xc3\xab   12\n"
              "Al     3  x\n");
}

}  // namespace
