// Which records a program reads, opened all at once: FILE operands, and
// the files a run may not read twice nor write over.
#include "record/record_input.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_kit.h"

namespace {

using aud::test::TempDir;
using aud::test::write_file;

// The operands of a command line whose options are all read: getopt's
// `optind` points past them.
aud::Status operands(std::vector<std::string> words, std::vector<std::string>& files)
{
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    optind = 1;
    return aud::record_operands(static_cast<int>(argv.size()), argv.data(), files);
}

TEST(RecordOperands, AreTheFilesInTheOrderGivenWithStandardInputAtMostOnce)
{
    std::vector<std::string> files = {"etohdsmv.txt"};
    EXPECT_TRUE(operands({}, files).ok());
    EXPECT_EQ(files, std::vector<std::string>({"etohdsmv.txt"}));  // none named: as it was
    EXPECT_TRUE(operands({"b.txt", "-", "a.txt"}, files).ok());
    EXPECT_EQ(files, std::vector<std::string>({"b.txt", "-", "a.txt"}));
    const aud::Status twice = operands({"-", "a.txt", "-"}, files);
    EXPECT_EQ(twice.message(), "- (standard input) may be given only once");
}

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
