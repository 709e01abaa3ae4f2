#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <algorithm>
#include <cstring>
#include <string>

namespace aud::test {

// Empty for anything but a regular file: a record path may be a folder or a
// link to an endless device.
inline std::string read_file(const std::filesystem::path& path)
{
    if (!std::filesystem::is_regular_file(path)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string golden(const std::string& name)
{
    return read_file(std::filesystem::path(GOLDEN_DIR) / name);
}

// Hands out `text` in pieces of at most `piece` bytes, as a record's byte
// source does: a block may arrive cut anywhere.
inline auto pieces_of(std::string text, std::size_t piece)
{
    return [text = std::move(text), piece, at = std::size_t{0}](char* buffer, std::size_t capacity,
                                                                 auto& /*status*/) mutable {
        const std::size_t n = std::min({piece, capacity, text.size() - at});
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
    };
}

// What a run of one of the programs left: its exit status and what it wrote.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("aud-screen-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs `command` with the shell in `dir`, catching what it writes in files
// there (out.txt, err.txt).
inline ProgramRun run_in(const TempDir& dir, const std::string& command)
{
    const std::string line = "cd '" + dir.path().string() + "' && " + command + " > out.txt 2> err.txt";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

// One session of the real aud-screen in `dir`, `input` on its standard input:
// it appends its report to the record there.
inline ProgramRun screen(const TempDir& dir, const std::string& input)
{
    write_file(dir / "in.txt", input);
    return run_in(dir, "'" AUD_SCREEN_BINARY "' < in.txt");
}

}  // namespace aud::test
