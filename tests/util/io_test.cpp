/*
 * Checks the descriptor helpers against real pipes, files, FIFOs and devices. Pipe owns both ends
 * of a pipe and closes whatever is still open when it goes out of scope, so a test can close one
 * end early to make the other side see the end. InterruptingSignal installs a SIGUSR1 handler for
 * the length of a test. A second thread sends that signal to the test's own thread while it is
 * blocked in safe_read or full_write, so the retry on EINTR is exercised. The open tests check the
 * Status message given for each kind of file refused.
 */
#include "util/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "kit/devices.h"
#include "kit/files.h"

namespace aud {
namespace {

// Each end is -1 once closed, so closing twice, or destroying after an early close, does nothing.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (read_end >= 0) {
            close(read_end);
            read_end = -1;
        }
    }
    void close_write()
    {
        if (write_end >= 0) {
            close(write_end);
            write_end = -1;
        }
    }
};

// It has C linkage because sigaction takes it as a C handler. Its body is empty because only the
// interruption matters.
extern "C" void do_nothing(int) {}

// A handler without SA_RESTART, so a blocked read or write fails with EINTR.
struct InterruptingSignal {
    // The handler in force before, which the destructor puts back so later tests see SIGUSR1 as it
    // was.
    struct sigaction saved {};
    InterruptingSignal()
    {
        struct sigaction action {};
        action.sa_handler = do_nothing;
        sigemptyset(&action.sa_mask);
        // sa_flags stays zero from the value-initialisation, and that is what leaves SA_RESTART
        // out.
        sigaction(SIGUSR1, &action, &saved);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &saved, nullptr); }
};

TEST(SafeRead, RetriesAReadInterruptedBySignalAndReturnsWhatArrivesAfter)
{
    InterruptingSignal interrupting;
    Pipe pipe;
    // Taken on the test's thread before the writer starts, so the signal goes to the thread that
    // blocks in safe_read, not to the writer.
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
        // The sleeps set the order: the reader is blocked on an empty pipe when the signal lands,
        // and the data comes only after the interrupted read. Getting 2 bytes back therefore means
        // safe_read retried rather than returning -1.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(write(pipe.write_end, "ok", 2), 2);
    });
    char buffer[8];
    const ssize_t got = safe_read(pipe.read_end, buffer, sizeof buffer);
    // Joined before the ASSERTs, which could return early and destroy the pipe while the thread
    // still writes to it.
    writer.join();
    ASSERT_EQ(got, 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST(SafeRead, ReportsTheEndAndOtherErrors)
{
    Pipe pipe;
    // With no writer left, a read returns 0 at once, and safe_read passes that on as the end.
    pipe.close_write();
    char byte;
    EXPECT_EQ(safe_read(pipe.read_end, &byte, 1), 0);
    // -1 is never a valid descriptor, so the error comes back as -1 with errno left set.
    EXPECT_EQ(safe_read(-1, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(FullWrite, WritesMoreThanAPipeHoldsAcrossPartialWritesAndInterruptions)
{
    InterruptingSignal interrupting;
    Pipe pipe;
    // 1 MiB makes the writer block on a full pipe many times. full_write must then loop over
    // partial writes, and one of those blocks is where SIGUSR1 lands.
    const std::string data(1 << 20, 'x');  // far more than a pipe's buffer
    std::string received;
    const pthread_t writer = pthread_self();
    std::atomic<bool> done = false;
    std::thread reader([&] {
        char buffer[4096];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(writer, SIGUSR1);
        // Reads until read returns 0, which happens only after the test closes the write end.
        for (ssize_t n; (n = read(pipe.read_end, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        done = true;
    });
    EXPECT_EQ(full_write(pipe.write_end, data.data(), data.size()), data.size());
    // Closed before the join, or the reader would wait forever for more data.
    pipe.close_write();
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(received, data);
}

TEST(FullWrite, StopsAtTheFirstErrorAndSaysWhy)
{
    test::TempDir dir;
    // A device where every write fails, which the test expects to report ENOSPC.
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    const int full = open(device.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // 0 bytes counted on the first failure, with errno saying why.
    EXPECT_EQ(full_write(full, "abc", 3), 0u);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
}

TEST(FullPread, ReadsARangeWhateverTheReadingPositionAndStopsAtTheEnd)
{
    test::TempDir dir;
    std::string bytes;
    // Numbers and commas until there are at least 100,000 bytes, so ranges taken at different
    // offsets have different contents.
    for (int i = 0; bytes.size() < 100'000; ++i) {
        bytes += std::to_string(i) + ",";
    }
    test::write_file(dir / "file", bytes);
    const int fd = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A reading position of 7, which full_pread must neither use nor move.
    ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);
    std::string got(90'000, '\0');
    EXPECT_EQ(full_pread(fd, got.data(), got.size(), 5'000), got.size());
    EXPECT_EQ(got, bytes.substr(5'000, 90'000));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);  // the reading position stays
    // Asking for 100 bytes where only 40 remain gives a short count. errno 0 tells this end apart
    // from an error.
    EXPECT_EQ(full_pread(fd, got.data(), 100, bytes.size() - 40), 40u);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(got.substr(0, 40), bytes.substr(bytes.size() - 40));
    close(fd);
    // On a closed descriptor the result is 0 bytes and EBADF.
    EXPECT_EQ(full_pread(fd, got.data(), 1, 0), 0u);
    EXPECT_EQ(errno, EBADF);
}

// A file to append to is made private, found again when it exists, and
// refused at once, without waiting, when it is anything but a regular file.
TEST(OpenForAppend, CreatesPrivateKeepsAnExistingModeAndRefusesAllButARegularFile)
{
    test::TempDir dir;
    int fd = -1;
    bool created = false;
    ASSERT_TRUE(open_for_append((dir / "new").string(), O_WRONLY, fd, created).ok());
    EXPECT_TRUE(created);
    ASSERT_EQ(write(fd, "ab", 2), 2);
    close(fd);
    struct stat status {};
    ASSERT_EQ(stat((dir / "new").c_str(), &status), 0);
    // The umask is left as it is, yet the created file is 0600: owner only.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Changed so the second open can show that an existing file keeps its mode instead of being
    // reset to 0600.
    ASSERT_EQ(chmod((dir / "new").c_str(), 0660), 0);
    ASSERT_TRUE(open_for_append((dir / "new").string(), O_RDWR, fd, created).ok());
    EXPECT_FALSE(created);
    ASSERT_EQ(write(fd, "c", 1), 1);
    close(fd);
    // The second write lands after the first even though O_RDWR was asked for: the descriptor
    // appends.
    EXPECT_EQ(test::read_file(dir / "new"), "abc");
    ASSERT_EQ(stat((dir / "new").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0660u);

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // Opening a FIFO with no writer would normally block, so the loop returning at all shows no
    // wait. The link is refused because what it names is a FIFO.
    std::filesystem::create_symlink(dir / "fifo", dir / "link");
    const struct {
        const char* name;
        const char* said;
    } refused[] = {{"fifo", "not a regular file"}, {"link", "not a regular file"}, {"folder", "Is a directory"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const Status opened = open_for_append((dir / c.name).string(), O_RDWR, fd, created);
        EXPECT_EQ(opened.message(), c.said);
        // fd is set to -1 on refusal, so the caller never holds a descriptor to close.
        EXPECT_EQ(fd, -1);
    }
    AUD_OWN_DEVICE(device, own_null_device, dir, "device");
    EXPECT_EQ(open_for_append(device, O_WRONLY, fd, created).message(), "not a regular file");
}

// Opened for a reader: never waits on a FIFO without a writer, and takes
// only a regular file.
TEST(OpenRegularForReading, RefusesAFifoAFolderAndADeviceAtOnce)
{
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    int fd = -1;
    ASSERT_TRUE(open_regular_for_reading((dir / "file").string(), fd).ok());
    close(fd);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // Returning at all shows that the FIFO, which has no writer, was not waited on.
    EXPECT_EQ(open_regular_for_reading((dir / "fifo").string(), fd).message(), "not a regular file");
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(open_regular_for_reading((dir / "folder").string(), fd).message(), "Is a directory");
    // A missing file gives the system's own text for ENOENT.
    EXPECT_EQ(open_regular_for_reading((dir / "none").string(), fd).message(), "No such file or directory");
    AUD_OWN_DEVICE(device, own_null_device, dir, "device");
    EXPECT_EQ(open_regular_for_reading(device, fd).message(), "not a regular file");
}

TEST(SameFile, IsTheSameFileWhateverItsName)
{
    test::TempDir dir;
    test::write_file(dir / "a", "x");
    test::write_file(dir / "b", "x");
    std::filesystem::create_hard_link(dir / "a", dir / "a2");
    const int a = open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC);
    const int a2 = open((dir / "a2").c_str(), O_RDONLY | O_CLOEXEC);
    const int b = open((dir / "b").c_str(), O_RDONLY | O_CLOEXEC);
    // same_file compares files, not names: a hard link is the same file, and -1 matches nothing.
    EXPECT_TRUE(same_file(a, a2));
    EXPECT_FALSE(same_file(a, b));
    EXPECT_FALSE(same_file(a, -1));
    // names_open_file looks the name up and compares what it finds with the file of the open
    // descriptor.
    EXPECT_TRUE(names_open_file((dir / "a2").string(), a));
    EXPECT_FALSE(names_open_file((dir / "b").string(), a));
    close(a);
    close(a2);
    close(b);
}

}  // namespace
}  // namespace aud
