// Devices of a test's own, so that no test ever points a program at a
// system device: were a refusal to regress, a system device would be
// replaced or written to.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kit/files.h"

namespace aud::test {

// A character device of the test's own in `dir`, with the null device's
// numbers. None where the system does not let the test make one (not root,
// or a container without the right); the caller skips saying so.
inline std::optional<std::filesystem::path> own_null_device(const TempDir& dir, const std::string& name)
{
    const std::filesystem::path path = dir / name;
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        return std::nullopt;
    }
    return path;
}

// The same for a device that is always full, as the system's /dev/full: a
// write fails with ENOSPC, whatever it writes.
inline std::optional<std::filesystem::path> own_full_device(const TempDir& dir, const std::string& name)
{
    const std::filesystem::path path = dir / name;
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        return std::nullopt;
    }
    return path;
}

// The path of a device of the test's own in its temporary folder, or the
// test is skipped, saying why: tests never write to the system's devices.
#define AUD_OWN_DEVICE(variable, maker, dir, name)                                                          \
    const std::optional<std::filesystem::path> variable##_device = aud::test::maker(dir, name);             \
    if (!variable##_device) {                                                                             \
        GTEST_SKIP() << "cannot make a device of the test's own (mknod needs root): " << (dir / name);     \
    }                                                                                                     \
    const std::string variable = variable##_device->string()

}  // namespace aud::test
