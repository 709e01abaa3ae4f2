#include "util/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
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

extern "C" void do_nothing(int) {}

// A handler without SA_RESTART, so a blocked read or write fails with EINTR.
struct InterruptingSignal {
    struct sigaction saved {};
    InterruptingSignal()
    {
        struct sigaction action {};
        action.sa_handler = do_nothing;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &saved);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &saved, nullptr); }
};

TEST(SafeRead, RetriesAReadInterruptedBySignalAndReturnsWhatArrivesAfter)
{
    InterruptingSignal interrupting;
    Pipe pipe;
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(write(pipe.write_end, "ok", 2), 2);
    });
    char buffer[8];
    const ssize_t got = safe_read(pipe.read_end, buffer, sizeof buffer);
    writer.join();
    ASSERT_EQ(got, 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST(SafeRead, ReportsTheEndAndOtherErrors)
{
    Pipe pipe;
    pipe.close_write();
    char byte;
    EXPECT_EQ(safe_read(pipe.read_end, &byte, 1), 0);
    EXPECT_EQ(safe_read(-1, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(FullWrite, WritesMoreThanAPipeHoldsAcrossPartialWritesAndInterruptions)
{
    InterruptingSignal interrupting;
    Pipe pipe;
    const std::string data(1 << 20, 'x');  // far more than a pipe's buffer
    std::string received;
    const pthread_t writer = pthread_self();
    std::atomic<bool> done = false;
    std::thread reader([&] {
        char buffer[4096];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(writer, SIGUSR1);
        for (ssize_t n; (n = read(pipe.read_end, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        done = true;
    });
    EXPECT_EQ(full_write(pipe.write_end, data.data(), data.size()), data.size());
    pipe.close_write();
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(received, data);
}

TEST(FullWrite, StopsAtTheFirstErrorAndSaysWhy)
{
    test::TempDir dir;
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    const int full = open(device.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(full_write(full, "abc", 3), 0u);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
}

}  // namespace
}  // namespace aud
