#include "export/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <map>
#include <unordered_map>

#include "record/block_reader.h"
#include "record/record_lock.h"
#include "record/report_reader.h"
#include "util/io.h"
#include "util/program.h"

namespace aud {
namespace {

std::string byte_range(std::uint64_t offset, std::uint64_t size)
{
    return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

// A run of the record as the reader splits it: a block, or bytes that are
// none; with the report it belongs to, if any.
struct Stretch {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    Digest digest{};
    std::uint64_t report = 0;  // 0: no report
    bool first_block = false;
};

// The first `size` bytes of `fd`, whatever its reading position.
ByteSource range_source(int fd, std::uint64_t size)
{
    return [fd, size, at = std::uint64_t{0}](char* buffer, std::size_t capacity, Status& status) mutable {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size - at));
        for (;;) {
            if (want == 0) {
                return std::size_t{0};
            }
            const ssize_t got = pread(fd, buffer, want, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                status = got == 0 ? Status::error("the record is shorter than its size") : Status::from_errno(errno);
                return std::size_t{0};
            }
            at += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
    };
}

Status read_pieces(int fd, std::uint64_t size, std::vector<Stretch>& pieces)
{
    BlockReader blocks(range_source(fd, size));
    while (const auto item = blocks.next()) {
        std::visit([&pieces](const auto& at) { pieces.push_back({at.offset, at.size, {}, 0, false}); }, *item);
        pieces.back().first_block = std::holds_alternative<FirstBlock>(*item);
        blocks.shed();
    }
    if (!blocks.status().ok()) {
        return blocks.status();
    }
    for (Stretch& piece : pieces) {
        if (Status hashed = sha256_of_range(fd, piece.offset, piece.size, piece.digest); !hashed.ok()) {
            return hashed;
        }
    }
    std::unordered_map<std::uint64_t, std::size_t> at_offset;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        at_offset.emplace(pieces[i].offset, i);
    }
    ReportReader reports(range_source(fd, size));
    while (const auto event = reports.next()) {
        if (const auto* report = std::get_if<Report>(&*event)) {
            const std::pair<std::uint64_t, std::uint64_t> blocks[] = {{report->offset, report->size},
                                                                      {report->second_offset, report->second_size}};
            for (const auto& [offset, size] : blocks) {
                if (const auto at = at_offset.find(offset); size > 0 && at != at_offset.end()) {
                    pieces[at->second].report = report->number;
                }
            }
        }
    }
    return reports.status();
}

std::string_view block_name(SealKind kind)
{
    return kind == SealKind::first ? "first block" : kind == SealKind::second ? "second block" : "bytes";
}

std::string place_after(const std::vector<Stretch>& pieces, std::size_t before)
{
    for (std::size_t i = before; i-- > 0;) {
        if (pieces[i].report != 0) {
            return "after report " + std::to_string(pieces[i].report);
        }
    }
    return "before every report";
}

// Who a run of pieces belongs to: "report 3: ", "reports 3-5: ", or the
// bytes themselves when they are in no report.
std::string owner_of(const std::vector<Stretch>& pieces, std::size_t from, std::size_t to)
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (pieces[i].report != 0) {
            low = low == 0 ? pieces[i].report : std::min(low, pieces[i].report);
            high = std::max(high, pieces[i].report);
        }
    }
    if (low == 0) {
        return byte_range(pieces[from].offset, pieces[to - 1].offset + pieces[to - 1].size - pieces[from].offset) +
               " (" + place_after(pieces, from) + "): ";
    }
    return low == high ? "report " + std::to_string(low) + ": "
                       : "reports " + std::to_string(low) + "-" + std::to_string(high) + ": ";
}

// A sealed line as it is named: "first block sealed as bytes 10-99 (seal line 3)".
std::string sealed_as(const SealLine& line, std::size_t number)
{
    return std::string(block_name(line.kind)) + " sealed as " + byte_range(line.offset, line.length) +
           " (seal line " + std::to_string(number) + ")";
}

// The longest run of sealed blocks found in the record in their sealed
// order: for each line, whether it belongs to that run.
std::vector<bool> in_order(const std::vector<std::optional<std::size_t>>& found)
{
    std::vector<std::size_t> tails;      // line index ending the best run of each length
    std::vector<std::size_t> previous(found.size(), SIZE_MAX);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i]) {
            continue;
        }
        const auto at = std::lower_bound(tails.begin(), tails.end(), *found[i],
                                         [&found](std::size_t line, std::size_t piece) { return *found[line] < piece; });
        if (at != tails.begin()) {
            previous[i] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> kept(found.size(), false);
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

struct NumberedLine {
    SealLine line;
    std::size_t number;
    bool chained = true;  // its chain value follows from the lines before it
};

// The seal's lines that can be read, each chain value checked against the
// line before it; the differences found on the way. A line is taken as
// following the one before when it follows either that line's chain value
// as written or the value it should have had: so an edit of one line's
// chain value breaks that line alone.
std::vector<NumberedLine> read_seal(const std::string& text, const std::optional<Digest>& kept, Verification& result)
{
    std::vector<NumberedLine> lines;
    Digest written = chain_start;
    Digest due = chain_start;
    bool chain_whole = true;
    bool kept_found = false;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++number;
        const std::size_t end = text.find('\n', at);
        const std::string_view line_text =
            std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const auto line = parse_seal_line(line_text);
        const std::string name = "seal line " + std::to_string(number) + ": ";
        if (end == std::string::npos) {
            result.differences.push_back(name + "ends before its line break: a seal write was cut short");
            continue;
        }
        if (!line ||
            (line->kind == SealKind::before && !(number == 1 && line->offset == 0 && line->length > 0))) {
            result.differences.push_back(name + "is not a seal line");
            chain_whole = false;
            continue;
        }
        const Digest from_written = chain_after(written, *line);
        const bool chained = line->chain == from_written || line->chain == chain_after(due, *line);
        if (!chained) {
            result.differences.push_back(name + "was changed: its chain value does not follow from the lines before it");
            chain_whole = false;
        }
        written = line->chain;
        due = chained ? line->chain : from_written;
        kept_found = kept_found || (chain_whole && kept && *kept == written);
        result.last_chain = written;
        lines.push_back({*line, number, chained});
    }
    if (kept && !kept_found) {
        result.differences.push_back("the record does not lead to the chain value " + hex(*kept) +
                                     ": no line of an unbroken chain carries it");
    }
    return lines;
}

}  // namespace

Status take_sealed_snapshot(int record_fd, const std::string& seal_path, SealedSnapshot& snapshot)
{
    const bool locked = lock_record(record_fd, RecordLock::shared, record_lock_patience) == LockOutcome::taken;
    Status result;
    struct stat status {};
    if (fstat(record_fd, &status) != 0) {
        result = Status::from_errno(errno);
    }
    snapshot.record_size = static_cast<std::uint64_t>(status.st_size);
    int fd = -1;
    if (result.ok()) {
        if (Status opened = open_for_reading(seal_path, fd); !opened.ok()) {
            if (errno != ENOENT) {
                result = opened.within(seal_path);
            }
            fd = -1;
        }
    }
    if (fd >= 0) {
        std::string text;
        char buffer[1 << 14];
        ssize_t got = 0;
        while ((got = safe_read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (got < 0) {
            result = Status::from_errno(errno).within(seal_path);
        }
        close(fd);
        snapshot.seal = std::move(text);
    }
    if (locked) {
        unlock_record(record_fd);
    }
    return result;
}

Verification verify_record(int record_fd, const SealedSnapshot& snapshot, const std::optional<Digest>& kept)
{
    Verification result;
    std::vector<Stretch> pieces;
    result.status = read_pieces(record_fd, snapshot.record_size, pieces);
    if (!result.status.ok()) {
        return result;
    }
    if (!snapshot.seal) {
        result.differences.push_back("there is no seal: nothing in the record is sealed");
    }
    std::vector<NumberedLine> lines = read_seal(snapshot.seal.value_or(""), kept, result);

    // The bytes written before sealing began, sealed as a whole.
    std::uint64_t sealed_from = 0;
    bool earlier_as_sealed = true;
    if (!lines.empty() && lines.front().line.kind == SealKind::before) {
        const SealLine& earlier = lines.front().line;
        Digest digest{};
        earlier_as_sealed = earlier.length <= snapshot.record_size &&
                            sha256_of_range(record_fd, 0, earlier.length, digest).ok() && digest == earlier.digest;
        sealed_from = earlier_as_sealed ? earlier.length : 0;
        lines.erase(lines.begin());
    }

    // Each sealed block is looked for first where it was sealed, then by
    // its digest among the pieces not yet taken, after the one found for the
    // line before it where there is one: a record shifted by an insertion
    // finds its blocks in order, and identical blocks each find their own.
    std::size_t first_piece = 0;
    while (first_piece < pieces.size() && pieces[first_piece].offset < sealed_from) {
        ++first_piece;
    }
    // Bytes that are no block may run on past where sealing began: what
    // lies past it is looked at with the sealed blocks.
    if (first_piece > 0 && pieces[first_piece - 1].offset + pieces[first_piece - 1].size > sealed_from) {
        Stretch& last = pieces[first_piece - 1];
        Stretch rest{sealed_from, last.offset + last.size - sealed_from, {}, 0, false};
        last.size = sealed_from - last.offset;
        if (Status hashed = sha256_of_range(record_fd, rest.offset, rest.size, rest.digest); !hashed.ok()) {
            result.status = hashed;
            return result;
        }
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(first_piece), rest);
    }
    std::map<Digest, std::vector<std::size_t>> by_digest;
    std::unordered_map<std::uint64_t, std::size_t> at_offset;
    for (std::size_t i = first_piece; i < pieces.size(); ++i) {
        by_digest[pieces[i].digest].push_back(i);
        at_offset.emplace(pieces[i].offset, i);
    }
    const auto same = [&pieces](std::size_t piece, const SealLine& line) {
        return pieces[piece].digest == line.digest && pieces[piece].size == line.length;
    };
    std::vector<std::optional<std::size_t>> found(lines.size());
    std::vector<bool> claimed(pieces.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto at = at_offset.find(lines[i].line.offset);
        if (at != at_offset.end() && same(at->second, lines[i].line)) {
            found[i] = at->second;
            claimed[at->second] = true;
        }
    }
    std::size_t after = first_piece;
    std::map<Digest, std::size_t> first_free;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (found[i]) {
            after = std::max(after, *found[i] + 1);
            continue;
        }
        const auto candidates = by_digest.find(lines[i].line.digest);
        if (candidates == by_digest.end()) {
            continue;
        }
        // The first free piece of that digest after `after`, or else the
        // first free one at all (a block moved back): each found in
        // logarithmic time, whatever the number of identical blocks.
        const std::vector<std::size_t>& list = candidates->second;
        const auto free = [&](std::size_t piece) { return !claimed[piece] && same(piece, lines[i].line); };
        auto pick = std::lower_bound(list.begin(), list.end(), after);
        while (pick != list.end() && !free(*pick)) {
            ++pick;
        }
        if (pick == list.end()) {
            std::size_t& low = first_free[lines[i].line.digest];
            while (low < list.size() && !free(list[low])) {
                ++low;
            }
            pick = list.begin() + static_cast<std::ptrdiff_t>(low);
        }
        if (pick != list.end()) {
            found[i] = *pick;
            claimed[*pick] = true;
            after = std::max(after, *pick + 1);
        }
    }
    const std::vector<bool> ordered = in_order(found);

    // The number each sealed first block had in the record as sealed: after
    // the reports of the bytes from before sealing, in the seal's order.
    std::uint64_t reports_before = 0;
    for (std::size_t i = 0; i < first_piece; ++i) {
        reports_before += pieces[i].first_block && pieces[i].report != 0 ? 1 : 0;
    }
    std::vector<std::uint64_t> sealed_number(lines.size(), 0);
    for (std::size_t i = 0, firsts = 0; i < lines.size(); ++i) {
        if (lines[i].line.kind == SealKind::first) {
            sealed_number[i] = reports_before + ++firsts;
        }
    }
    // Who a sealed block is said for: the report that holds its bytes now,
    // or else the number it had as sealed.
    const auto said_for = [&](std::size_t line, std::size_t piece, std::size_t piece_end) {
        if (piece < piece_end && pieces[piece].report != 0) {
            return owner_of(pieces, piece, piece + 1);
        }
        const std::string now = piece < piece_end ? byte_range(pieces[piece].offset, pieces[piece].size) + " are no report now"
                                                  : "gone now";
        if (sealed_number[line] != 0) {
            return "report " + std::to_string(sealed_number[line]) + " as sealed (" + now + "): ";
        }
        return piece < piece_end ? owner_of(pieces, piece, piece + 1) : std::string();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (found[i] && !ordered[i]) {
            const Stretch& piece = pieces[*found[i]];
            result.differences.push_back(owner_of(pieces, *found[i], *found[i] + 1) + "moved: the " +
                                         sealed_as(lines[i].line, lines[i].number) + " now stands at " +
                                         byte_range(piece.offset, piece.size));
        }
    }

    // Between two blocks found in order, what the seal holds and the record
    // does not, and what the record holds and the seal does not.
    if (!earlier_as_sealed) {
        std::size_t to = 0;
        while (to < pieces.size() && !claimed[to]) {
            ++to;
        }
        result.differences.push_back((to > 0 ? owner_of(pieces, 0, to) : std::string()) +
                                     "changed: the bytes written before sealing began (seal line 1) are not as sealed");
        first_piece = to;
    }
    std::size_t line = 0;
    std::size_t piece = first_piece;
    while (line < lines.size() || piece < pieces.size()) {
        std::size_t line_end = line;
        while (line_end < lines.size() && !(found[line_end] && ordered[line_end])) {
            ++line_end;
        }
        const std::size_t piece_end = line_end < lines.size() ? *found[line_end] : pieces.size();
        std::vector<std::size_t> missing;
        for (std::size_t i = line; i < line_end; ++i) {
            if (!found[i]) {
                missing.push_back(i);
            }
        }
        std::size_t added_from = piece;
        while (added_from < piece_end && claimed[added_from]) {
            ++added_from;
        }
        std::size_t added_to = piece_end;
        while (added_to > added_from && claimed[added_to - 1]) {
            --added_to;
        }
        const bool added = added_from < added_to;
        for (const std::size_t i : missing) {
            const SealLine& sealed = lines[i].line;
            if (!lines[i].chained) {
                continue;  // the seal line changed, said above: not the record
            }
            if (sealed.offset + sealed.length > snapshot.record_size) {
                result.differences.push_back((added ? owner_of(pieces, added_from, added_to) : std::string()) +
                                             "the record was cut: the " + sealed_as(sealed, lines[i].number) +
                                             " reaches past its end at byte " +
                                             std::to_string(snapshot.record_size));
            } else if (added) {
                // Where the block would stand now, the gap shifted as a whole.
                const std::uint64_t gap_sealed_start = lines[missing.front()].line.offset;
                const std::uint64_t at = pieces[added_from].offset + (sealed.offset - gap_sealed_start);
                std::size_t owner = added_from;
                while (owner + 1 < added_to && pieces[owner + 1].offset <= at) {
                    ++owner;
                }
                result.differences.push_back(said_for(i, owner, added_to) + "changed: the " +
                                             sealed_as(sealed, lines[i].number) +
                                             " is not as sealed; the change lies within " +
                                             byte_range(pieces[added_from].offset,
                                                        pieces[added_to - 1].offset + pieces[added_to - 1].size -
                                                            pieces[added_from].offset));
            } else {
                result.differences.push_back(said_for(i, 0, 0) + "removed: the " + sealed_as(sealed, lines[i].number) +
                                             " is not in the record; it stood " + place_after(pieces, piece_end));
            }
        }
        if (added && missing.empty()) {
            // Not sealed: bytes added by hand, by an earlier version, or a
            // block whose seal could not be written.
            for (std::size_t from = added_from; from < added_to;) {
                std::size_t to = from;
                while (to < added_to && !claimed[to]) {
                    ++to;
                }
                result.differences.push_back(
                    owner_of(pieces, from, to) + "not sealed: " +
                    byte_range(pieces[from].offset, pieces[to - 1].offset + pieces[to - 1].size - pieces[from].offset) +
                    (line_end == lines.size() ? " come after the last sealed block" : " were added between sealed blocks"));
                while (to < added_to && claimed[to]) {
                    ++to;
                }
                from = to;
            }
        }
        line = line_end + (line_end < lines.size() ? 1 : 0);
        piece = piece_end + (line_end < lines.size() ? 1 : 0);
    }
    return result;
}

int run_verification(std::string_view program, const std::string& file, std::string_view kept_text)
{
    std::optional<Digest> kept;
    if (!kept_text.empty()) {
        kept = digest_from_hex(kept_text);
        if (!kept) {
            return usage_error(program, "--verify=VALUE takes a chain value: 64 hexadecimal digits in lower case");
        }
    }
    int fd = -1;
    if (const Status opened = open_for_reading(file, fd); !opened.ok()) {
        say(program, opened.within(file).message());
        return 2;
    }
    SealedSnapshot snapshot;
    const std::string seal = seal_path_of(file).string();
    Status read = take_sealed_snapshot(fd, seal, snapshot);
    Verification verification;
    if (read.ok()) {
        verification = verify_record(fd, snapshot, kept);
        read = verification.status.within(file);
    }
    close(fd);
    if (!read.ok()) {
        say(program, read.message());
        return 2;
    }
    for (const std::string& difference : verification.differences) {
        say(program, (difference.starts_with("seal line") ? seal : file) + ": " + difference);
    }
    if (verification.last_chain) {
        std::printf("%s\n", hex(*verification.last_chain).c_str());
    }
    if (const int lost = standard_output_status(program, 2); lost != 0) {
        return lost;
    }
    return verification.differences.empty() ? 0 : 1;
}

}  // namespace aud
