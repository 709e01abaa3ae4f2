#include "record/block_start_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "record/block_shapes.h"
#include "record/start_scan.h"
#include "util/text.h"

namespace aud {
namespace {

// What the search for block starts looks for, taken from the shapes of both
// line-end forms. A first block opens with its start and a word, then a
// literal that begins with whitespace (its anchor): the word is all that
// lies between them, so a first block can be found from its anchor back.
// A second block opens with its start. The search looks at the bytes that
// begin the anchor and the second-block starts only.
struct SkipPlan {
    std::string first_start;
    std::string anchor;
    std::array<std::string, 2> second_starts;
    std::array<char, 3> interesting{};
    std::array<char, 3> interesting_third{};  // the third byte of each (all are 4 bytes long at least)

    SkipPlan(const BlockShapes& lf, const BlockShapes& crlf)
        : first_start(lf.first_start), second_starts{lf.second_start, crlf.second_start}
    {
        const auto cut_as_expected = [&](const BlockShapes& shapes) {
            return shapes.first.size() > 2 && shapes.first[1].kind == Piece::Kind::word &&
                   shapes.first[2].kind == Piece::Kind::literal && shapes.first[2].literal.size() >= 4 &&
                   is_space(shapes.first[2].literal[0]) && shapes.first_start == first_start &&
                   !first_start.empty() && is_space(first_start.back()) && shapes.second_start.size() >= 4;
        };
        if (!cut_as_expected(lf) || !cut_as_expected(crlf) || lf.first[2].literal != crlf.first[2].literal) {
            std::abort();  // the writer's blocks changed shape: the block shape tests say how
        }
        anchor = lf.first[2].literal;
        interesting = {anchor[0], second_starts[0][0], second_starts[1][0]};
        interesting_third = {anchor[2], second_starts[0][2], second_starts[1][2]};
    }
};

const SkipPlan& skip_plan()
{
    static const SkipPlan plan(block_shapes(LineEnds::lf), block_shapes(LineEnds::crlf));
    return plan;
}

}  // namespace

std::uint64_t BlockStartSearch::next_start(const ReadBuffer& bytes)
{
    const SkipPlan& plan = skip_plan();
    const std::uint64_t from = bytes.offset() + 1;
    const std::uint64_t end = bytes.end_offset();
    const char* const base = bytes.by_offset();  // base[offset] is the byte at that file offset
    const auto matches = [&](std::uint64_t at, const std::string& text) {
        return std::memcmp(base + at, text.data(), text.size()) == 0;
    };
    std::uint64_t stop = end;  // where a block start may run into what is not read yet
    StartScan places(base, std::max(scanned_to_, from), end, plan.interesting, plan.interesting_third);
    for (std::uint64_t at = places.next(); at < end; at = places.next()) {
        bool cut_off = false;
        if (base[at] == plan.anchor[0] && (end - at < 4 || std::memcmp(base + at, plan.anchor.data(), 4) == 0)) {
            if (end - at < plan.anchor.size()) {
                cut_off = true;
            } else if (matches(at, plan.anchor)) {
                // The word before the anchor, and the first block's start before it.
                std::uint64_t word = at;
                while (word > from + plan.first_start.size() && !is_space(base[word - 1])) {
                    --word;
                }
                const std::uint64_t start = word - std::min<std::uint64_t>(word, plan.first_start.size());
                if (start >= from && word - start == plan.first_start.size() && matches(start, plan.first_start)) {
                    scanned_to_ = at + 1;
                    return start;
                }
            }
        }
        for (const std::string& second_start : plan.second_starts) {
            if (base[at] != second_start[0] || (end - at >= 4 && std::memcmp(base + at, second_start.data(), 4) != 0)) {
                continue;
            }
            if (end - at < second_start.size()) {
                cut_off = true;
            } else if (matches(at, second_start)) {
                scanned_to_ = at + 1;
                return at;
            }
        }
        if (cut_off) {
            stop = at;
            break;
        }
    }
    scanned_to_ = stop;
    if (bytes.at_end()) {
        return end;  // nothing more comes: no block starts in what is left
    }
    // A first block whose start or word reaches the stop may still come:
    // its start is cut off, or its word runs on. The word's start is looked
    // for once per stop.
    std::uint64_t frontier = std::max(from, stop + 1 > plan.first_start.size() ? stop + 1 - plan.first_start.size() : 0);
    if (stop_checked_ != stop) {
        std::uint64_t word = stop;
        while (word > from + plan.first_start.size() && !is_space(base[word - 1])) {
            --word;
        }
        stop_checked_ = stop;
        start_before_stop_.reset();
        if (word >= plan.first_start.size() && word - plan.first_start.size() >= from &&
            matches(word - plan.first_start.size(), plan.first_start)) {
            start_before_stop_ = word - plan.first_start.size();
        }
    }
    if (start_before_stop_ && *start_before_stop_ >= from) {
        frontier = std::min(frontier, *start_before_stop_);
    }
    return frontier;
}

}  // namespace aud
