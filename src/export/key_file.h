#pragma once

#include <cstddef>
#include <string>

#include "util/status.h"

namespace aud {

// The clinic's secret key for de-identified exports: the bytes of a key
// file, at least `key_file_size` of them.
struct Key {
    std::string bytes;
};

// What --make-key writes, and the least a key file may hold.
inline constexpr std::size_t key_file_size = 32;
// More than any key: a file this long is something else given by mistake.
inline constexpr std::size_t key_file_limit = 4096;

// A new key file at `path`: `key_file_size` bytes from the system's random
// source, mode 0600, synced with its folder. Never replaces anything: a
// path that exists (a link too, dangling or not) is refused. A file left
// half written is removed.
Status make_key_file(const std::string& path);

// The key in the file at `path`, refused, saying why, when the file is
// missing or unreadable, not a regular file (a folder, a FIFO, a device,
// or a link to one), readable by group or others, empty, shorter than
// `key_file_size` bytes or longer than `key_file_limit`.
Status read_key_file(const std::string& path, Key& key);

}  // namespace aud
