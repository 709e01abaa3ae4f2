#include "record/seal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "fixtures.h"
#include "record/record_file.h"
#include "kit/files.h"
#include "kit/programs.h"

namespace aud {
namespace {

using test::lines_of;
using test::read_file;
using test::TempDir;
using test::write_file;

// What sha256sum says of `bytes`, written to a file in `dir` first.
std::string sha256sum(const TempDir& dir, const std::string& bytes)
{
    write_file(dir / "hashed", bytes);
    return test::run_shell_in(dir, "sha256sum hashed").out.substr(0, 64);
}

// Each line's digest and chain value, recomputed with sha256sum from the
// record's bytes and the line before.
TEST(SealedAppend, EachBlockGetsALineWhoseDigestAndChainAnotherToolConfirms)
{
    TempDir dir;
    const RecordFile record(dir / "etohdsmv.txt");
    const Assessment a = test::typical_assessment();
    SealOutcome sealed;
    ASSERT_TRUE(record.append_assessment_block(a, sealed).ok());
    EXPECT_TRUE(sealed.written.ok()) << sealed.written.message();
    ASSERT_TRUE(record.append_specifier_block(a, sealed).ok());
    EXPECT_TRUE(sealed.written.ok()) << sealed.written.message();
    EXPECT_EQ(sealed.stepped_over, "");
    ASSERT_TRUE(record.append_assessment_block(a).ok());

    const std::string bytes = read_file(dir / "etohdsmv.txt");
    const std::size_t second = test::golden("typical.record").find("\n\nADDITIONAL SPECIFIERS");
    EXPECT_EQ(bytes, test::golden("typical.record") + test::golden("typical.record").substr(0, second));
    const std::vector<std::string> lines = lines_of(read_file(dir / "etohdsmv.txt.seal"));
    ASSERT_EQ(lines.size(), 3u);
    const std::size_t ends[] = {second, test::golden("typical.record").size(), bytes.size()};
    const char* kinds[] = {"first", "second", "first"};
    std::string previous(64, '0');
    std::size_t from = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string fields = std::string(kinds[i]) + " " + std::to_string(from) + " " +
                                   std::to_string(ends[i] - from) + " " +
                                   sha256sum(dir, bytes.substr(from, ends[i] - from));
        const std::string chain = sha256sum(dir, previous + " " + fields);
        EXPECT_EQ(lines[i], fields + " " + chain);
        previous = chain;
        from = ends[i];
    }
    struct stat status {};
    ASSERT_EQ(stat((dir / "etohdsmv.txt.seal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A record shared through its group is sealed by the same people.
TEST(SealedAppend, ANewSealTakesTheRecordsModeAndGroup)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving the record a group of another needs root";
    }
    TempDir dir;
    write_file(dir / "etohdsmv.txt", "");
    ASSERT_EQ(chmod((dir / "etohdsmv.txt").c_str(), 0660), 0);
    ASSERT_EQ(chown((dir / "etohdsmv.txt").c_str(), static_cast<uid_t>(-1), 4), 0);  // adm, as root
    ASSERT_TRUE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(test::typical_assessment()).ok());
    struct stat status {};
    ASSERT_EQ(stat((dir / "etohdsmv.txt.seal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    EXPECT_EQ(status.st_gid, 4u);
}

// A seal cut short by a write that could not be taken back: the next line
// starts a line of its own and follows the last whole line. A last line
// that is no seal line at all is left for --verify to show, and the block
// is still written.
TEST(SealedAppend, ATornSealGoesOnAfterItsLastWholeLineAndADamagedOneIsLeftAlone)
{
    const Assessment a = test::typical_assessment();
    {
        TempDir dir;
        const RecordFile record(dir / "etohdsmv.txt");
        ASSERT_TRUE(record.append_assessment_block(a).ok());
        const std::string whole = read_file(dir / "etohdsmv.txt.seal");
        write_file(dir / "etohdsmv.txt.seal", whole + "second 1899 4");
        ASSERT_TRUE(record.append_specifier_block(a).ok());
        const std::vector<std::string> lines = lines_of(read_file(dir / "etohdsmv.txt.seal"));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "second 1899 4");
        const auto first = parse_seal_line(lines[0]);
        const auto second = parse_seal_line(lines[2]);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(second->chain, chain_after(first->chain, *second));
    }
    {
        TempDir dir;
        const RecordFile record(dir / "etohdsmv.txt");
        write_file(dir / "etohdsmv.txt.seal", "edited by hand\n");
        SealOutcome sealed;
        EXPECT_TRUE(record.append_assessment_block(a, sealed).ok());
        EXPECT_EQ(sealed.written.message(), (dir / "etohdsmv.txt.seal").string() + ": its last line is damaged");
        EXPECT_EQ(read_file(dir / "etohdsmv.txt.seal"), "edited by hand\n");
        EXPECT_EQ(read_file(dir / "etohdsmv.txt").size(), test::golden("typical.record").find("\n\nADDITIONAL"));
    }
}

TEST(SealedAppend, ASealThatIsNoRegularFileFailsTheSealNotTheBlock)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "etohdsmv.txt.seal");
    SealOutcome sealed;
    EXPECT_TRUE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(test::typical_assessment(), sealed).ok());
    EXPECT_EQ(sealed.written.message(), (dir / "etohdsmv.txt.seal").string() + ": Is a directory");
    EXPECT_FALSE(read_file(dir / "etohdsmv.txt").empty());
}

// Every name for a record finds one seal: beside the file a link names.
TEST(SealedAppend, ALinkedRecordIsSealedBesideTheFileItNames)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "kept");
    std::filesystem::create_symlink(dir / "kept" / "etohdsmv.txt", dir / "etohdsmv.txt");
    ASSERT_TRUE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(test::typical_assessment()).ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "kept" / "etohdsmv.txt.seal"));
    EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt.seal"));
}

}  // namespace
}  // namespace aud
