#include "record/seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "util/io.h"

namespace aud {
namespace {

// The chain value the seal ends with, and whether its last byte ends a line.
struct SealEnd {
    Digest chain = chain_start;
    bool empty = true;
    bool ends_line = true;
    // What was stepped over behind the last whole line: its bytes, and
    // whether that line ended in CR LF.
    std::uint64_t damage_from = 0;
    std::uint64_t damage_to = 0;
    bool crlf = false;
};

// Says what `end` stepped over, or nothing where it stepped over nothing.
std::string stepped_over(const SealEnd& end, const std::string& path)
{
    if (end.damage_from == end.damage_to && !end.crlf) {
        return {};
    }
    std::string what = end.crlf ? "its lines end in CR LF" : "its end holds a torn line or an extra line end";
    if (end.damage_from != end.damage_to) {
        what += " (bytes " + std::to_string(end.damage_from) + "-" + std::to_string(end.damage_to - 1) + ")";
    }
    return "seal file " + path + ": " + what +
           "; sealing goes on after its last whole line, and aud-screen-export --verify names the damage";
}

// How far back the end of a seal is read: a last whole line behind a few
// damaged ones.
constexpr std::size_t seal_end_reach = 4 * longest_seal_line;

// The last whole line of the seal, stepping back over what a cut-short write
// or a conversion of line ends leaves: a torn line, empty lines, a CR before
// the line break. Any other last line is damage this run does not step over.
Status read_seal_end(int fd, off_t size, SealEnd& end)
{
    const Status damaged = Status::error("its last line is damaged");
    end = {};
    if (size == 0) {
        return {};
    }
    end.empty = false;
    std::string tail(static_cast<std::size_t>(std::min<off_t>(size, seal_end_reach)), '\0');
    const std::uint64_t from = static_cast<std::uint64_t>(size) - tail.size();
    if (full_pread(fd, tail.data(), tail.size(), from) != tail.size()) {
        return errno == 0 ? Status::error("the seal file is shorter than its size") : Status::from_errno(errno);
    }
    end.ends_line = tail.back() == '\n';
    // The lines of the tail from its end; the first one may be a part only.
    std::size_t line_end = tail.rfind('\n');
    if (line_end == std::string::npos) {
        return damaged;
    }
    while (line_end != std::string::npos) {
        const std::size_t before = line_end == 0 ? std::string::npos : tail.rfind('\n', line_end - 1);
        if (before == std::string::npos && from != 0) {
            return damaged;  // no whole line within reach
        }
        const std::size_t line_start = before == std::string::npos ? 0 : before + 1;
        std::string_view line = std::string_view(tail).substr(line_start, line_end - line_start);
        const bool crlf = line.ends_with('\r');
        if (crlf) {
            line.remove_suffix(1);
        }
        if (const auto whole = parse_seal_line(line)) {
            end.chain = whole->chain;
            end.damage_from = from + line_end + 1;
            end.damage_to = static_cast<std::uint64_t>(size);
            end.crlf = crlf;
            return {};
        }
        if (!line.empty() && !is_torn_seal_line(line)) {
            return damaged;
        }
        line_end = before;
    }
    return damaged;
}

// The bytes the record held before sealing began, from a descriptor of its
// own: the append's is open for writing only.
Status hash_earlier_bytes(const std::filesystem::path& record, int record_fd, std::uint64_t size, Digest& digest)
{
    int fd = -1;
    if (Status opened = open_regular_for_reading(record.string(), fd); !opened.ok()) {
        return opened.within("cannot read the record's earlier bytes");
    }
    const Descriptor reading(fd);
    if (!same_file(reading.fd, record_fd)) {
        return Status::error("the record file was replaced while it was written");
    }
    return sha256_of_range(reading.fd, 0, size, digest).within("cannot read the record's earlier bytes");
}

// What to do about a seal this run may not write: share it as the record is.
Status may_not_write(const Status& refused, int record_fd, const std::filesystem::path& path)
{
    struct stat record {};
    if (fstat(record_fd, &record) != 0) {
        return refused;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(record.st_mode & 0777));
    return refused.adding(": give it the record's mode and group, e.g. chmod " + std::string(mode) + " " +
                          path.string());
}

}  // namespace

std::filesystem::path seal_path_of(const std::filesystem::path& record)
{
    std::error_code error;
    std::filesystem::path target = std::filesystem::is_symlink(record, error)
                                       ? std::filesystem::weakly_canonical(record, error)
                                       : record;
    if (error) {
        target = record;
    }
    target += ".seal";
    return target;
}

SealOutcome seal_block(const std::filesystem::path& record, int record_fd, std::uint64_t offset, std::string_view block,
                       SealKind kind)
{
    const std::filesystem::path path = seal_path_of(record);
    const auto failed = [&path](const Status& status) { return SealOutcome{status.within(path.string()), {}}; };
    int fd = -1;
    bool created = false;
    if (Status opened = open_for_append(path.string(), O_RDWR | O_EXCL, fd, created); !opened.ok()) {
        const int reason = errno;
        return failed(reason == EACCES || reason == EPERM ? may_not_write(opened, record_fd, path) : opened);
    }
    const Descriptor seal(fd);
    struct stat status {};
    if (fstat(seal.fd, &status) != 0) {
        return failed(Status::from_errno(errno));
    }
    if (created) {
        // As private as the record, and as shared: those who may append to
        // a record kept for a group may seal it too.
        struct stat record_status {};
        if (fstat(record_fd, &record_status) != 0 || fchmod(seal.fd, record_status.st_mode & 0666) != 0) {
            return failed(Status::from_errno(errno));
        }
        if (record_status.st_gid != status.st_gid) {
            // Where it is no group of ours, the seal keeps ours, as private
            // as the record's mode says.
            [[maybe_unused]] const int ignored = fchown(seal.fd, static_cast<uid_t>(-1), record_status.st_gid);
        }
    }
    const off_t size_before = status.st_size;
    SealEnd end;
    if (Status read = read_seal_end(seal.fd, size_before, end); !read.ok()) {
        return failed(read);
    }

    std::string text = end.ends_line ? "" : "\n";
    Digest chain = end.chain;
    if (end.empty && offset > 0) {
        SealLine earlier{SealKind::before, 0, offset, {}, {}};
        if (Status hashed = hash_earlier_bytes(record, record_fd, offset, earlier.digest); !hashed.ok()) {
            return failed(hashed);
        }
        chain = earlier.chain = chain_after(chain, earlier);
        text += seal_line_text(earlier);
    }
    SealLine line{kind, offset, block.size(), sha256(block), {}};
    line.chain = chain_after(chain, line);
    text += seal_line_text(line);

    const Status appended = append_durably(seal.fd, size_before, text, created, path.string(), "line");
    return appended.ok() ? SealOutcome{appended, stepped_over(end, path.string())} : failed(appended);
}

}  // namespace aud
