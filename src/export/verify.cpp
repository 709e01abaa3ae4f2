/*
 * Compares a record file with its seal and reports each difference. read_stretches cuts the record
 * into blocks and the bytes between them, hashes each and tags it with the report that owns it.
 * check_seal parses the seal text and follows its chain of values. match_lines pairs each seal
 * line with a stretch, first by offset and then by digest, and finds which pairs keep the sealed
 * order; word_differences turns what is unpaired or out of order into sentences and per-report
 * marks, and report_seal reads those marks for one report.
 */
#include "export/verify.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_map>

#include "record/block_reader.h"
#include "record/report_reader.h"
#include "util/io.h"

namespace aud {
namespace {

// The last byte is inclusive: offset 10 and size 90 give "bytes 10-99".
std::string byte_range(std::uint64_t offset, std::uint64_t size)
{
    return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

// The first `size` bytes of `fd`, whatever its reading position.
ByteSource range_source(int fd, std::uint64_t size)
{
    // Each call reads at the source's own position with pread, so the fd's file offset is left
    // alone; it returns 0 once size bytes have been given.
    return [fd, size, at = std::uint64_t{0}](char* buffer, std::size_t capacity, Status& status) mutable {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size - at));
        if (want == 0) {
            return std::size_t{0};
        }
        const std::size_t got = full_pread(fd, buffer, want, at);
        // A short read with errno 0 is taken as the file ending before size; the error goes into
        // status, and 0 ends the source.
        if (got < want) {
            status = errno == 0 ? Status::error("the record is shorter than its size") : Status::from_errno(errno);
            return std::size_t{0};
        }
        at += got;
        return got;
    };
}

std::string_view block_name(SealKind kind)
{
    // Seal lines of any other kind, such as the one for the bytes before sealing, are named
    // "bytes".
    return kind == SealKind::first ? "first block" : kind == SealKind::second ? "second block" : "bytes";
}

std::string place_after(const std::vector<Stretch>& stretches, std::size_t before)
{
    // Scans back from the stretch just before `before` to the nearest one a report owns; report 0
    // marks a stretch that is in no report.
    for (std::size_t i = before; i-- > 0;) {
        if (stretches[i].report != 0) {
            return "after report " + std::to_string(stretches[i].report);
        }
    }
    return "before every report";
}

// The bytes of stretches `from` to `to`, as "bytes 10-99".
std::string bytes_of(const std::vector<Stretch>& stretches, std::size_t from, std::size_t to)
{
    // From the first byte of stretch from to the last byte of stretch to - 1; to is one past the
    // end.
    return byte_range(stretches[from].offset,
                      stretches[to - 1].offset + stretches[to - 1].size - stretches[from].offset);
}

// Who a series of stretches belongs to: "report 3: ", "reports 3-5: ", or the
// bytes themselves when they are in no report.
std::string owner_of(const std::vector<Stretch>& stretches, std::size_t from, std::size_t to)
{
    // low and high span the report numbers met; low stays 0 when every stretch is in no report.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (stretches[i].report != 0) {
            low = low == 0 ? stretches[i].report : std::min(low, stretches[i].report);
            high = std::max(high, stretches[i].report);
        }
    }
    if (low == 0) {
        return bytes_of(stretches, from, to) + " (" + place_after(stretches, from) + "): ";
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
        // lower_bound finds the first run whose last stretch is not below this one, so the runs it
        // extends strictly increase.
        const auto at = std::lower_bound(tails.begin(), tails.end(), *found[i],
                                         [&found](std::size_t line, std::size_t stretch) { return *found[line] < stretch; });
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
    // Walks the longest run back from its last line; with no line found, tails is empty and every
    // line stays false.
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

// The seal lines that end in CR LF, said once: "seal lines 1-8 (bytes 0-1599)".
struct CarriageReturns {
    // Line numbers count from 1, so first_line 0 means no CR LF line yet; to is one past the last
    // such line's line feed.
    std::size_t first_line = 0;
    std::size_t last_line = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    void add(std::size_t line, std::uint64_t start, std::uint64_t end)
    {
        if (first_line == 0) {
            first_line = line;
            from = start;
        }
        last_line = line;
        to = end;
    }
    std::string said() const
    {
        const std::string lines = first_line == last_line
                                      ? "seal line " + std::to_string(first_line)
                                      : "seal lines " + std::to_string(first_line) + "-" + std::to_string(last_line);
        // Only the first and last such lines are kept, so the range said also covers any lines
        // between them.
        return lines + " (" + byte_range(from, to - from) +
               "): CR LF line ends: the seal's line ends were converted";
    }
};

}  // namespace

Status read_stretches(int fd, std::uint64_t size, std::vector<Stretch>& stretches)
{
    BlockReader blocks(range_source(fd, size));
    while (const auto item = blocks.next()) {
        // Each block reader item, whatever its alternative, becomes a stretch with its offset and
        // size, no digest yet and report 0.
        std::visit([&stretches](const auto& at) { stretches.push_back({at.offset, at.size, {}, 0, false}); }, *item);
        stretches.back().first_block = std::holds_alternative<FirstBlock>(*item);
        blocks.shed();
    }
    if (!blocks.status().ok()) {
        return blocks.status();
    }
    // Hashed in a second pass, each over its own range of fd, after the block reader has ended.
    for (Stretch& stretch : stretches) {
        if (Status hashed = sha256_of_range(fd, stretch.offset, stretch.size, stretch.digest); !hashed.ok()) {
            return hashed;
        }
    }
    std::unordered_map<std::uint64_t, std::size_t> at_offset;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        at_offset.emplace(stretches[i].offset, i);
    }
    // The report reader runs over the record again from its start; each report's first block and,
    // when its size is non-zero, its second block are tagged with the report's number.
    ReportReader reports(range_source(fd, size));
    while (const ReportEvent* const event = reports.next()) {
        if (const auto* report = std::get_if<Report>(event)) {
            const std::pair<std::uint64_t, std::uint64_t> blocks[] = {{report->offset, report->size},
                                                                      {report->second_offset, report->second_size}};
            for (const auto& [offset, size] : blocks) {
                if (const auto at = at_offset.find(offset); size > 0 && at != at_offset.end()) {
                    stretches[at->second].report = report->number;
                }
            }
        }
    }
    return reports.status();
}

CheckedSeal check_seal(const std::string& text, const std::optional<Digest>& kept)
{
    CheckedSeal seal;
    // Two chain values run side by side: written follows the values as they stand in the seal, and
    // due follows what they should have been. A line counts as chained if it follows from either,
    // so one changed line is said once and does not make every later line unchained.
    Digest written = chain_start;
    Digest due = chain_start;
    bool chain_whole = true;
    bool kept_found = false;
    CarriageReturns carriage_returns;
    std::size_t number = 0;
    // number counts seal lines from 1, including the lines refused below.
    for (std::size_t at = 0; at < text.size();) {
        ++number;
        const std::size_t start = at;
        const std::size_t end = text.find('\n', at);
        std::string_view line_text =
            std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const std::string name = "seal line " + std::to_string(number) + ": ";
        const std::string torn = name + "ends before its line break: a seal write was cut short";
        // Only a last line without its line break can end here; it is said to be torn and leaves
        // the chain as it was.
        if (end == std::string::npos) {
            seal.differences.push_back(torn);
            continue;
        }
        if (line_text.ends_with('\r')) {
            line_text.remove_suffix(1);
            carriage_returns.add(number, start, at);
        }
        if (line_text.empty()) {
            seal.differences.push_back(name + "is empty: an extra line end");
            continue;
        }
        const auto line = parse_seal_line(line_text);
        if (!line && is_torn_seal_line(line_text)) {
            seal.differences.push_back(torn);
            continue;
        }
        if (!line ||
            (line->kind == SealKind::before && !(number == 1 && line->offset == 0 && line->length > 0))) {
            seal.differences.push_back(name + "is not a seal line");
            chain_whole = false;
            continue;
        }
        const Digest from_written = chain_after(written, *line);
        const bool chained = line->chain == from_written || line->chain == chain_after(due, *line);
        if (!chained) {
            seal.differences.push_back(name + "was changed: its chain value does not follow from the lines before it");
            chain_whole = false;
        }
        written = line->chain;
        due = chained ? line->chain : from_written;
        // The kept value is found only on a line while every line so far has been a chained seal
        // line; torn and empty lines do not break this.
        kept_found = kept_found || (chain_whole && kept && *kept == written);
        seal.last_chain = written;
        // Only parsed lines are kept, each with its number in the seal and whether it chained.
        seal.lines.push_back({*line, number, chained});
    }
    if (carriage_returns.first_line != 0) {
        seal.differences.push_back(carriage_returns.said());
    }
    if (kept && !kept_found) {
        seal.differences.push_back("the record does not lead to the chain value " + hex(*kept) +
                                   ": no line of an unbroken chain carries it");
    }
    return seal;
}

Status match_lines(int fd, std::uint64_t record_size, std::vector<Stretch>& stretches,
                   std::vector<CheckedLine>& lines, Matching& matching)
{
    // The bytes written before sealing began, sealed as a whole.
    std::uint64_t sealed_from = 0;
    matching = {};
    // A before line is honoured when its whole length lies in the record and those bytes hash to
    // its digest; either way it is taken out of lines, so every line left names one block.
    if (!lines.empty() && lines.front().line.kind == SealKind::before) {
        const SealLine& earlier = lines.front().line;
        Digest digest{};
        matching.earlier_as_sealed = earlier.length <= record_size &&
                                     sha256_of_range(fd, 0, earlier.length, digest).ok() && digest == earlier.digest;
        sealed_from = matching.earlier_as_sealed ? earlier.length : 0;
        lines.erase(lines.begin());
    }
    std::size_t& first = matching.first_sealed;
    // first_sealed is the first stretch starting at or past where sealing began; when the earlier
    // bytes are not as sealed, that is stretch 0.
    while (first < stretches.size() && stretches[first].offset < sealed_from) {
        ++first;
    }
    // Bytes that are no block may run on past where sealing began: what
    // lies past it is looked at with the sealed blocks.
    if (first > 0 && stretches[first - 1].offset + stretches[first - 1].size > sealed_from) {
        // The straddling stretch is cut at sealed_from: it keeps the part before, and the rest
        // becomes a new stretch, in no report and not a first block, with its own digest, placed
        // at index first.
        Stretch& last = stretches[first - 1];
        Stretch rest{sealed_from, last.offset + last.size - sealed_from, {}, 0, false};
        last.size = sealed_from - last.offset;
        if (Status hashed = sha256_of_range(fd, rest.offset, rest.size, rest.digest); !hashed.ok()) {
            return hashed;
        }
        stretches.insert(stretches.begin() + static_cast<std::ptrdiff_t>(first), rest);
    }
    std::map<Digest, std::vector<std::size_t>> by_digest;
    std::unordered_map<std::uint64_t, std::size_t> at_offset;
    // Only stretches from first on are candidates; each digest's list holds its stretch indices in
    // ascending order, which the lower_bound below relies on.
    for (std::size_t i = first; i < stretches.size(); ++i) {
        by_digest[stretches[i].digest].push_back(i);
        at_offset.emplace(stretches[i].offset, i);
    }
    const auto same = [&stretches](std::size_t stretch, const SealLine& line) {
        return stretches[stretch].digest == line.digest && stretches[stretch].size == line.length;
    };
    std::vector<std::optional<std::size_t>>& found = matching.found;
    std::vector<bool>& claimed = matching.claimed;
    found.assign(lines.size(), std::nullopt);
    claimed.assign(stretches.size(), false);
    // First pass: a line claims the stretch at its own offset when digest and size agree, so
    // blocks that did not move are paired before any search by digest.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto at = at_offset.find(lines[i].line.offset);
        if (at != at_offset.end() && same(at->second, lines[i].line)) {
            found[i] = at->second;
            claimed[at->second] = true;
        }
    }
    // after is one past the last stretch paired so far, in line order; a line not found by offset
    // looks for a free stretch of its digest from there.
    std::size_t after = first;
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
        // The first free stretch of that digest after `after`, or else the
        // first free one at all (a block moved back): each found in
        // logarithmic time, whatever the number of identical blocks.
        const std::vector<std::size_t>& list = candidates->second;
        const auto free = [&](std::size_t stretch) { return !claimed[stretch] && same(stretch, lines[i].line); };
        auto pick = std::lower_bound(list.begin(), list.end(), after);
        while (pick != list.end() && !free(*pick)) {
            ++pick;
        }
        if (pick == list.end()) {
            // The fallback cursor for each digest only moves forward, since a stretch once claimed
            // is never freed.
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
    matching.ordered = in_order(found);
    return {};
}

std::vector<std::string> word_differences(const std::vector<Stretch>& stretches,
                                          const std::vector<CheckedLine>& lines, const Matching& matching,
                                          std::uint64_t record_size, std::vector<ReportMark>& marks)
{
    std::vector<std::string> differences;
    // The reports of stretches `from` to `to` (those no line found, with
    // `unclaimed_only`), marked with `seal`.
    const auto mark = [&](std::size_t from, std::size_t to, ReportSeal seal, bool unclaimed_only) {
        for (std::size_t i = from; i < to; ++i) {
            if (stretches[i].report != 0 && !(unclaimed_only && matching.claimed[i])) {
                marks.push_back({stretches[i].report, seal});
            }
        }
    };
    const auto& found = matching.found;
    const auto& ordered = matching.ordered;
    const auto& claimed = matching.claimed;

    // The number each sealed first block had in the record as sealed: after
    // the reports of the bytes from before sealing, in the seal's order.
    std::uint64_t reports_before = 0;
    for (std::size_t i = 0; i < matching.first_sealed; ++i) {
        reports_before += stretches[i].first_block && stretches[i].report != 0 ? 1 : 0;
    }
    std::vector<std::uint64_t> sealed_number(lines.size(), 0);
    // Example: with 2 such reports and lines first, second, first, the numbers are 3, 0 and 4; 0
    // marks a line that is not a first block.
    for (std::size_t i = 0, firsts = 0; i < lines.size(); ++i) {
        if (lines[i].line.kind == SealKind::first) {
            sealed_number[i] = reports_before + ++firsts;
        }
    }
    // Who a sealed block is said for: the report that holds its bytes now,
    // or else the number it had as sealed.
    const auto said_for = [&](std::size_t line, std::size_t stretch, std::size_t stretch_end) {
        // stretch equal to stretch_end means that no stretch stands for the line, as in the call
        // said_for(i, 0, 0).
        if (stretch < stretch_end && stretches[stretch].report != 0) {
            return owner_of(stretches, stretch, stretch + 1);
        }
        const std::string now = stretch < stretch_end
                                    ? byte_range(stretches[stretch].offset, stretches[stretch].size) + " are no report now"
                                    : "gone now";
        if (sealed_number[line] != 0) {
            return "report " + std::to_string(sealed_number[line]) + " as sealed (" + now + "): ";
        }
        return stretch < stretch_end ? owner_of(stretches, stretch, stretch + 1) : std::string();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A block found by a seal line that was itself changed is not
        // vouched for: its bytes may have been changed along with the line.
        if (found[i] && (!ordered[i] || !lines[i].chained)) {
            mark(*found[i], *found[i] + 1, ReportSeal::changed, false);
        }
        if (found[i] && !ordered[i]) {
            const Stretch& stretch = stretches[*found[i]];
            differences.push_back(owner_of(stretches, *found[i], *found[i] + 1) + "moved: the " +
                                  sealed_as(lines[i].line, lines[i].number) + " now stands at " +
                                  byte_range(stretch.offset, stretch.size));
        }
    }

    // Between two blocks found in order, what the seal holds and the record
    // does not, and what the record holds and the seal does not.
    std::size_t first_stretch = matching.first_sealed;
    // When the earlier bytes are not as sealed, every stretch before the first claimed one is
    // counted in them and marked changed, and the gap walk starts after them.
    if (!matching.earlier_as_sealed) {
        std::size_t to = 0;
        while (to < stretches.size() && !claimed[to]) {
            ++to;
        }
        differences.push_back((to > 0 ? owner_of(stretches, 0, to) : std::string()) +
                              "changed: the bytes written before sealing began (seal line 1) are not as sealed");
        mark(0, to, ReportSeal::changed, false);
        first_stretch = to;
    }
    std::size_t line = 0;
    std::size_t stretch = first_stretch;
    while (line < lines.size() || stretch < stretches.size()) {
        // Each round takes the lines up to the next one found in order, its anchor, and the
        // stretches up to the anchor's stretch; past the last anchor, it takes the rest of both.
        std::size_t line_end = line;
        while (line_end < lines.size() && !(found[line_end] && ordered[line_end])) {
            ++line_end;
        }
        const std::size_t stretch_end = line_end < lines.size() ? *found[line_end] : stretches.size();
        std::vector<std::size_t> missing;
        for (std::size_t i = line; i < line_end; ++i) {
            if (!found[i]) {
                missing.push_back(i);
            }
        }
        std::size_t added_from = stretch;
        // Claimed stretches at either end of the gap are blocks found out of order and already
        // said as moved, so the added range is trimmed of them.
        while (added_from < stretch_end && claimed[added_from]) {
            ++added_from;
        }
        std::size_t added_to = stretch_end;
        while (added_to > added_from && claimed[added_to - 1]) {
            --added_to;
        }
        const bool added = added_from < added_to;
        // The stretches of the gap that no line found: where there are as
        // many as blocks are missing from it, the k-th missing block is the
        // k-th of them, whatever shifts or line ends the record went
        // through; otherwise which report holds a change is not certain.
        std::vector<std::size_t> unclaimed;
        for (std::size_t i = added_from; i < added_to; ++i) {
            if (!claimed[i]) {
                unclaimed.push_back(i);
            }
        }
        const bool paired = unclaimed.size() == missing.size();
        if (!missing.empty()) {
            // A block is missing here: whatever stands in its place is changed.
            mark(added_from, added_to, ReportSeal::changed, true);
        }
        for (std::size_t k = 0; k < missing.size(); ++k) {
            const std::size_t i = missing[k];
            const SealLine& sealed = lines[i].line;
            if (!lines[i].chained) {
                continue;  // the seal line changed, said above: not the record
            }
            // A missing block that would end past the record's size is said as a cut, whatever
            // stands in the gap.
            if (sealed.offset + sealed.length > record_size) {
                differences.push_back((added ? owner_of(stretches, added_from, added_to) : std::string()) +
                                      "the record was cut: the " + sealed_as(sealed, lines[i].number) +
                                      " reaches past its end at byte " + std::to_string(record_size));
            } else if (added) {
                const std::string who =
                    paired ? said_for(i, unclaimed[k], added_to) : bytes_of(stretches, added_from, added_to) + ": ";
                differences.push_back(who + "changed: the " + sealed_as(sealed, lines[i].number) +
                                      " is not as sealed; the change lies within " +
                                      bytes_of(stretches, added_from, added_to));
            } else {
                differences.push_back(said_for(i, 0, 0) + "removed: the " + sealed_as(sealed, lines[i].number) +
                                      " is not in the record; it stood " + place_after(stretches, stretch_end));
            }
        }
        // With nothing missing, the added range is split into runs of unclaimed stretches, each
        // said once as not sealed, and the claimed stretches between runs are skipped.
        if (added && missing.empty()) {
            // Not sealed: bytes added by hand, by an earlier version, or a
            // block whose seal could not be written.
            for (std::size_t from = added_from; from < added_to;) {
                std::size_t to = from;
                while (to < added_to && !claimed[to]) {
                    ++to;
                }
                mark(from, to, ReportSeal::not_sealed, false);
                differences.push_back(owner_of(stretches, from, to) + "not sealed: " + bytes_of(stretches, from, to) +
                                      (line_end == lines.size() ? " come after the last sealed block"
                                                                : " were added between sealed blocks"));
                while (to < added_to && claimed[to]) {
                    ++to;
                }
                from = to;
            }
        }
        // Steps past the anchor line and its stretch; after the last gap, both indices reach their
        // ends and the loop stops.
        line = line_end + (line_end < lines.size() ? 1 : 0);
        stretch = stretch_end + (line_end < lines.size() ? 1 : 0);
    }
    return differences;
}

Verification verify_record(int record_fd, const SealedSnapshot& snapshot, const std::optional<Digest>& kept)
{
    Verification result;
    std::vector<Stretch> stretches;
    // An error reading the record returns at once with that status and no differences.
    result.status = read_stretches(record_fd, snapshot.record_size, stretches);
    if (!result.status.ok()) {
        return result;
    }
    if (!snapshot.seal) {
        result.differences.push_back("there is no seal: nothing in the record is sealed");
    }
    // A missing seal is checked as empty text: it has no lines, so a kept value is then said not
    // to be reached.
    CheckedSeal seal = check_seal(snapshot.seal.value_or(""), kept);
    result.differences.insert(result.differences.end(), seal.differences.begin(), seal.differences.end());
    result.last_chain = seal.last_chain;
    Matching matching;
    // match_lines takes the before line out of seal.lines, so word_differences sees only block
    // lines.
    result.status = match_lines(record_fd, snapshot.record_size, stretches, seal.lines, matching);
    if (!result.status.ok()) {
        return result;
    }
    const std::vector<std::string> words =
        word_differences(stretches, seal.lines, matching, snapshot.record_size, result.marks);
    result.differences.insert(result.differences.end(), words.begin(), words.end());
    return result;
}

ReportSeal report_seal(const Verification& verification, std::uint64_t number)
{
    // A report with no mark is as sealed; changed outranks not_sealed, which only replaces
    // as_sealed, whatever order the marks came in.
    ReportSeal seal = ReportSeal::as_sealed;
    for (const ReportMark& mark : verification.marks) {
        if (mark.report == number && (mark.seal == ReportSeal::changed || seal == ReportSeal::as_sealed)) {
            seal = mark.seal;
        }
    }
    return seal;
}

}  // namespace aud
