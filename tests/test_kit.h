#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <vector>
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
inline ProgramRun shell_in(const TempDir& dir, const std::string& command)
{
    const std::string line = "cd '" + dir.path().string() + "' && " + command + " > out.txt 2> err.txt";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

// One session of the real aud-screen in `dir`, `input` on its standard input:
// it appends its report to the record there.
inline ProgramRun screen_session(const TempDir& dir, const std::string& input)
{
    write_file(dir / "in.txt", input);
    return shell_in(dir, "'" AUD_SCREEN_BINARY "' < in.txt");
}

// The attributes of every `name` element of an XML text written with
// double-quoted attributes, in document order; "#text" holds the text up to
// the next tag.
inline std::vector<std::map<std::string, std::string>> xml_elements(const std::string& xml, const std::string& name)
{
    std::vector<std::map<std::string, std::string>> elements;
    const std::regex tag("<" + name + "((?:\\s+[\\w:-]+=\"[^\"]*\")*)\\s*/?>([^<]*)");
    const std::regex attribute("([\\w:-]+)=\"([^\"]*)\"");
    for (std::sregex_iterator at(xml.begin(), xml.end(), tag), end; at != end; ++at) {
        std::map<std::string, std::string> element;
        const std::string attributes = (*at)[1];
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a) {
            element[(*a)[1]] = (*a)[2];
        }
        element["#text"] = (*at)[2];
        elements.push_back(std::move(element));
    }
    return elements;
}

// Whether xmllint finds `path` well-formed XML; none where xmllint is not
// installed (Debian package libxml2-utils).
inline std::optional<bool> xmllint_well_formed(const std::filesystem::path& path)
{
    if (std::system("command -v xmllint > /dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    return std::system(("xmllint --noout '" + path.string() + "'").c_str()) == 0;
}

}  // namespace aud::test
