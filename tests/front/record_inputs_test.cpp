// Which records a program reads, opened all at once: the files a run may
// not read twice nor write over.
#include "front/record_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/files.h"

namespace {

using aud::test::TempDir;
using aud::test::write_file;

TEST(RecordInputs, OpensEveryFileAndRefusesOneGivenTwiceOrOneThatCannotBeRead)
{
    TempDir dir;
    write_file(dir / "desk.txt", "a");
    write_file(dir / "ward.txt", "a");  // the same bytes: another file all the same
    std::filesystem::create_hard_link(dir / "desk.txt", dir / "linked.txt");
    const std::string desk = (dir / "desk.txt").string();
    const std::string ward = (dir / "ward.txt").string();

    aud::RecordInputs both;
    ASSERT_TRUE(both.open({desk, ward}).ok());
    EXPECT_TRUE(both.several());
    EXPECT_EQ(both.names(), std::vector<std::string>({desk, ward}));
    EXPECT_EQ(both.check_output(ward).message(), "cannot write " + ward + ": it is the record being read");
    EXPECT_TRUE(both.check_output((dir / "out.csv").string()).ok());

    aud::RecordInputs linked;
    EXPECT_EQ(linked.open({desk, ward, (dir / "linked.txt").string()}).message(),
              (dir / "linked.txt").string() + ": the same file as " + desk + ", given before; each record may be read once");
    aud::RecordInputs missing;
    EXPECT_EQ(missing.open({desk, (dir / "missing.txt").string()}).message(),
              (dir / "missing.txt").string() + ": No such file or directory");
    aud::RecordInputs one;
    ASSERT_TRUE(one.open({desk}).ok());
    EXPECT_FALSE(one.several());
}

}  // namespace
