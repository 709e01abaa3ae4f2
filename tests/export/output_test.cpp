// Where an export goes: standard output as it is written, or a file that
// takes the export's place whole, at the end, or keeps what it held.
#include "export/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/files.h"

namespace {

using aud::test::read_file;
using aud::test::TempDir;
using aud::test::write_file;

// Counts the entries in the directory, so the tests can see the replacement file sitting beside
// the target while an export is unfinished, and see it gone afterwards.
std::size_t files_in(const TempDir& dir)
{
    const std::filesystem::directory_iterator entries(dir.path());
    // The directory iterator is single-pass: `std::distance` walks it once, from `begin` to `end`,
    // to count the entries.
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Standard output is `fd` while one lives.
class StandardOutputTo {
public:
    // The flush sends anything still buffered to the real standard output before the swap, so it
    // does not land in `fd`.
    explicit StandardOutputTo(int fd)
    {
        std::fflush(stdout);
        // The duplicate keeps the real standard output open, so the destructor can put it back.
        saved_ = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
    }
    ~StandardOutputTo()
    {
        // Restoring and then closing the saved copy leaves the descriptor table as it was before
        // the redirection.
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int saved_;
};

TEST(Output, StandardOutputHasEachWriteAtOnce)
{
    TempDir dir;
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Said once standard output is the test's own again.
    std::vector<std::string> said;
    {
        const StandardOutputTo redirected(fd);
        aud::Output output;
        std::string bytes = "report,offset\n";
        said.push_back(output.write(bytes).message());
        // `write` takes the bytes it is given, leaving the string empty, and the file already
        // holds them.
        said.push_back(bytes);
        said.push_back(read_file(dir / "stdout"));
        bytes = "1,0\n";
        said.push_back(output.write(bytes).message());
        said.push_back(output.finish().message());
    }
    close(fd);
    EXPECT_EQ(said, (std::vector<std::string>{"", "", "report,offset\n", "", ""}));
    EXPECT_EQ(read_file(dir / "stdout"), "report,offset\n1,0\n");
}

TEST(Output, AFileTakesTheExportOnlyWhenItIsFinished)
{
    TempDir dir;
    const std::string path = (dir / "out.csv").string();
    write_file(path, "old contents\n");
    {
        aud::Output output;
        ASSERT_TRUE(output.open_file(path).ok());
        std::string bytes = "report,offset\n";
        EXPECT_TRUE(output.write(bytes).ok());
        // The bytes are taken, yet the target still holds its old contents until `finish`.
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(read_file(path), "old contents\n");
        EXPECT_TRUE(output.finish().ok());
        EXPECT_EQ(read_file(path), "report,offset\n");
    }
    EXPECT_EQ(files_in(dir), 1u);

    // Not finished, by `abandon` or by its end: the file keeps what it held.
    for (const bool abandoned : {true, false}) {
        {
            aud::Output output;
            ASSERT_TRUE(output.open_file(path).ok());
            std::string bytes = "other\n";
            EXPECT_TRUE(output.write(bytes).ok());
            EXPECT_EQ(files_in(dir), 2u);  // the replacement beside it
            if (abandoned) {
                output.abandon();
            }
        }
        EXPECT_EQ(read_file(path), "report,offset\n") << abandoned;
        // Abandoning or destroying an unfinished output removes the replacement and leaves the
        // target untouched.
        EXPECT_EQ(files_in(dir), 1u) << abandoned;
    }
}

TEST(Output, AFailureSaysWhatCouldNotBeWritten)
{
    TempDir dir;
    const std::string missing = (dir / "missing" / "out.csv").string();
    aud::Output file;
    // The directory does not exist, so opening fails with ENOENT, reported with the path.
    EXPECT_EQ(file.open_file(missing).message(), "cannot write " + missing + ": No such file or directory");

    write_file(dir / "read-only", "");
    // A descriptor opened read-only makes the write to standard output fail with EBADF.
    const int fd = open((dir / "read-only").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string failed;
    {
        const StandardOutputTo redirected(fd);
        aud::Output output;
        std::string bytes = "report,offset\n";
        failed = output.write(bytes).message();
    }
    close(fd);
    EXPECT_EQ(failed, "cannot write to standard output: Bad file descriptor");
}

}  // namespace
