#include "record/seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include "util/io.h"
#include "util/text.h"

namespace aud {
namespace {

constexpr std::string_view kind_names[] = {"before", "first", "second"};

// The longest line: the longest kind, two 20-digit numbers, two digests,
// four spaces and the line break.
constexpr std::size_t longest_line = 6 + 2 * 20 + 2 * 64 + 4 + 1;

std::optional<std::uint64_t> number_from(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // One way to write each number: no sign, no leading zero.
    if (error != std::errc() || end != text.data() + text.size() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    return value;
}

// Reads `size` bytes of `fd` from `offset` into the hash.
Status hash_range(int fd, std::uint64_t offset, std::uint64_t size, Sha256& hash)
{
    std::vector<char> buffer(1 << 16);
    while (size > 0) {
        const ssize_t got = pread(fd, buffer.data(), std::min<std::uint64_t>(size, buffer.size()),
                                  static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? Status::error("the record is shorter than its size") : Status::from_errno(errno);
        }
        hash.update({buffer.data(), static_cast<std::size_t>(got)});
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint64_t>(got);
    }
    return {};
}

// The chain value the seal ends with, and whether its last byte ends a line.
// A seal that ends in a torn line (a write cut short that could not be taken
// back) goes on after it from the last whole line, on a line of its own.
struct SealEnd {
    Digest chain = chain_start;
    bool empty = true;
    bool ends_line = true;
};

Status read_seal_end(int fd, off_t size, SealEnd& end)
{
    end = {};
    if (size == 0) {
        return {};
    }
    end.empty = false;
    std::string tail(static_cast<std::size_t>(std::min<off_t>(size, 2 * longest_line)), '\0');
    const off_t from = size - static_cast<off_t>(tail.size());
    std::size_t have = 0;
    while (have < tail.size()) {
        const ssize_t got = pread(fd, tail.data() + have, tail.size() - have, from + static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? Status::error("the seal file is shorter than its size") : Status::from_errno(errno);
        }
        have += static_cast<std::size_t>(got);
    }
    end.ends_line = tail.back() == '\n';
    const std::size_t last_break = tail.rfind('\n');
    if (last_break == std::string::npos) {
        return Status::error("its last line is damaged");
    }
    const std::size_t start = last_break == 0 ? std::string::npos : tail.rfind('\n', last_break - 1);
    if (start == std::string::npos && from != 0) {
        return Status::error("its last line is damaged");
    }
    const std::size_t line_start = start == std::string::npos ? 0 : start + 1;
    const auto line = parse_seal_line(std::string_view(tail).substr(line_start, last_break - line_start));
    if (!line) {
        return Status::error("its last line is damaged");
    }
    end.chain = line->chain;
    return {};
}

// The bytes the record held before sealing began, from a descriptor of its
// own: the append's is open for writing only.
Status hash_earlier_bytes(const std::filesystem::path& record, int record_fd, std::uint64_t size, Digest& digest)
{
    const Descriptor reading(open(record.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (reading.fd < 0) {
        return Status::from_errno(errno).within("cannot read the record's earlier bytes");
    }
    struct stat named {};
    struct stat locked {};
    if (fstat(reading.fd, &named) != 0 || fstat(record_fd, &locked) != 0 || named.st_dev != locked.st_dev ||
        named.st_ino != locked.st_ino) {
        return Status::error("the record file was replaced while it was written");
    }
    return sha256_of_range(reading.fd, 0, size, digest).within("cannot read the record's earlier bytes");
}

}  // namespace

Sha256::Sha256()
{
    sha256_init(&context_);
}

void Sha256::update(std::string_view bytes)
{
    sha256_update(&context_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Digest Sha256::finish()
{
    Digest digest;
    sha256_digest(&context_, digest.size(), digest.data());
    return digest;
}

Digest sha256(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Status sha256_of_range(int fd, std::uint64_t offset, std::uint64_t size, Digest& digest)
{
    Sha256 hash;
    if (Status read = hash_range(fd, offset, size, hash); !read.ok()) {
        return read;
    }
    digest = hash.finish();
    return {};
}

std::string hex(const Digest& digest)
{
    std::string text;
    text.reserve(2 * digest.size());
    for (const unsigned char byte : digest) {
        append_hex(text, byte);
    }
    return text;
}

std::optional<Digest> digest_from_hex(std::string_view text)
{
    Digest digest;
    const std::optional<std::string> bytes = bytes_from_hex(text);
    if (!bytes || bytes->size() != digest.size()) {
        return std::nullopt;
    }
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

std::string seal_fields(const SealLine& line)
{
    return std::string(kind_names[static_cast<int>(line.kind)]) + ' ' + std::to_string(line.offset) + ' ' +
           std::to_string(line.length) + ' ' + hex(line.digest);
}

Digest chain_after(const Digest& previous, const SealLine& line)
{
    return sha256(hex(previous) + ' ' + seal_fields(line));
}

std::string seal_line_text(const SealLine& line)
{
    return seal_fields(line) + ' ' + hex(line.chain) + '\n';
}

std::optional<SealLine> parse_seal_line(std::string_view text)
{
    std::string_view fields[5];
    if (std::count(text.begin(), text.end(), ' ') != 4) {
        return std::nullopt;
    }
    for (std::string_view& field : fields) {
        const std::size_t space = text.find(' ');
        field = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (field.empty()) {
            return std::nullopt;
        }
    }
    SealLine line;
    const auto kind = std::find(std::begin(kind_names), std::end(kind_names), fields[0]);
    const auto offset = number_from(fields[1]);
    const auto length = number_from(fields[2]);
    const auto digest = digest_from_hex(fields[3]);
    const auto chain = digest_from_hex(fields[4]);
    if (!text.empty() || kind == std::end(kind_names) || !offset || !length || !digest || !chain) {
        return std::nullopt;
    }
    line.kind = static_cast<SealKind>(kind - std::begin(kind_names));
    line.offset = *offset;
    line.length = *length;
    line.digest = *digest;
    line.chain = *chain;
    return line;
}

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

Status seal_block(const std::filesystem::path& record, int record_fd, std::uint64_t offset, std::string_view block,
                  SealKind kind)
{
    const std::filesystem::path path = seal_path_of(record);
    const auto failed = [&path](const Status& status) { return status.within(path.string()); };
    constexpr int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = false;
    int fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        created = fd >= 0;
    }
    const Descriptor seal(fd);
    if (seal.fd < 0) {
        return failed(errno == ENXIO ? Status::error("not a regular file") : Status::from_errno(errno));
    }
    struct stat status {};
    if (fstat(seal.fd, &status) != 0) {
        return failed(Status::from_errno(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(Status::error("not a regular file"));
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

    return failed(append_durably(seal.fd, size_before, text, created, path.string(), "line"));
}

}  // namespace aud
