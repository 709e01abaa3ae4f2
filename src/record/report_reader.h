#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>
#include <string>
#include <string_view>
#include <variant>

#include "record/block_reader.h"
#include "record/calendar_date.h"
#include "record/ring_queue.h"

namespace aud {

enum class ReportStatus {
    complete,
    no_specifier_block,    // the first block is not followed by its second
    specifiers_uncertain,  // runs overlapped here: the second block may be another client's
};

// What makes a screening unsound although its blocks were read whole.
struct ReportProblems {
    // Of the eleven, and of the three when complete: answers typed that are
    // neither y nor n, and answers never given (input ended or was cut off
    // first; the record keeps the unread mark for them).
    int answers_neither_y_nor_n = 0;
    int answers_not_given = 0;
    bool score_differs_from_answers = false;
    Findings findings;  // the dates, and the specifiers' when complete

    bool any() const
    {
        return answers_neither_y_nor_n > 0 || answers_not_given > 0 || score_differs_from_answers || findings.any();
    }
};

// One report: a first block, with the specifier answers of the second block
// paired with it when that pairing is certain.
struct Report {
    // Made with its fields' initializers alone, not zeroed whole first: a
    // reader makes one for each report.
    Report() {}

    std::uint64_t number = 0;  // 1, 2, ... in the file order of first blocks
    std::uint64_t offset = 0;  // of the first block
    std::uint64_t size = 0;    // of the first block
    std::uint64_t second_offset = 0;  // of the second block paired with it, if any
    std::uint64_t second_size = 0;    // 0 when none is
    Assessment assessment;     // specifier answers only when complete
    ReportStatus status = ReportStatus::complete;
    ReportProblems problems;
    std::string bytes;  // when kept: the first block and its paired second block as they stand
};

// "complete", "no specifier block", "specifiers uncertain".
std::string_view status_name(ReportStatus status);

// The problems as a list, ";" between them, in a fixed order: "answers
// neither y nor n", "answers not given", "score differs from answers", then the findings'
// names in the order of their enumeration. Empty when there is none.
std::string problem_names(const ReportProblems& problems);

// A complete report without problems: a screening that can be relied on.
inline bool sound(const Report& report)
{
    return report.status == ReportStatus::complete && !report.problems.any();
}

// What is wrong with a report, said right after it: "1 answer is neither y
// nor n", "2 answers were not given", "no specifier block".
struct ReportProblem {
    std::uint64_t report = 0;  // its number
    std::string text;
};

// A report, bytes skipped that hold none (never line ends alone), or one of
// a report's problems.
using ReportEvent = std::variant<Report, SkippedBytes, ReportProblem>;

// As the operator is told them: "bytes 0-12 are not a report; skipped",
// "report 3: no specifier block".
std::string skipped_line(const SkippedBytes& skipped);
std::string problem_line(const ReportProblem& problem);

// Pairs the blocks of a record into reports, given in the file order of
// their first blocks, each problem at its place. A report is complete only
// when its pairing is certain:
//
// - A second block whose credit carries its first block's checksum is paired
//   with a waiting first block (not yet paired) that has that checksum, the
//   four words the credit names and a score its form fits, whatever lies
//   between: runs that share the record may overlap. Where several wait that
//   are the same byte for byte, the oldest is taken: the reports come out
//   the same either way.
// - A second block that names its client without a checksum is paired with
//   the oldest waiting first block with those words and a score its form
//   fits; certain only when it is the one such block, or all such blocks are
//   the same byte for byte, and none of them could have been paired with an
//   earlier second block that went to another.
// - A second block that names nobody is paired with the first block directly
//   before it, when its form fits; certain only when no other first block
//   waits at all and no second block follows directly.
//
// Anything less gives the report `specifiers uncertain`; a second block
// with no first block to pair with is a problem of its own. Line ends alone
// between blocks (an editor's last line end) are no damage and say nothing.
//
// A first block waits for its second block while at most
// `waiting_limit_reports` later reports have come, and the record has gone
// on at most `waiting_limit_bytes` past its end: a second block that begins
// later finds it gone, and it has none. The window is the same whatever is
// kept of each report, and bounds what is held in memory.
class ReportReader {
public:
    static constexpr std::uint64_t waiting_limit_reports = 10000;
    static constexpr std::uint64_t waiting_limit_bytes = std::uint64_t{64} << 20;

    // With `keep_bytes`, each report carries its blocks' bytes (`Report::bytes`).
    // A screening date after `clock_today` (with a day's grace) is a problem.
    // A first block is hashed only when a second block's checksum is
    // compared with it, or when it still waits as the record reads on;
    // `FirstChecksums::as_read` hashes each as it is read, with the same
    // reports.
    explicit ReportReader(ByteSource source, bool keep_bytes = false, CalendarDate clock_today = read_clock_date(),
                          FirstChecksums checksums = FirstChecksums::when_asked);

    // The next report or problem; none at the end of the record or on a read
    // error. It is the caller's to read or move from until the next call.
    ReportEvent* next();

    // Not ok once the record could not be read.
    const Status& status() const { return blocks_.status(); }

private:
    enum class Kind { none, first, second, skipped };

    // A report or a problem at its place in the file; a report waits while
    // its first block may still be paired.
    struct Slot {
        Slot() {}  // not zeroed whole before its fields are set

        ReportEvent event;
        bool waiting = false;
        // A second block that may have been its own went to another first
        // block: whatever it is paired with later is uncertain.
        bool ambiguous = false;
        std::uint64_t checksum = 0;  // of its first block, once worked out
        std::size_t pairing_hash = 0;  // of a waiting report's four words and form, once indexed
    };

    // A waiting first block for a second block, and whether it is certainly its own.
    struct Pairing {
        std::optional<std::uint64_t> serial;
        bool certain = false;
    };

    bool advance();
    void place(SkippedBytes skipped);
    void index_newest();
    void place_first(FirstBlock&& first);
    void place_second(const SecondBlock& second);
    const std::vector<std::uint64_t>& named_firsts(const SecondBlock& second);
    Pairing by_name(const SecondBlock& second);
    Pairing by_order(const SecondBlock& second);
    void stop_waiting(std::uint64_t serial);
    std::uint64_t checksum_of(std::uint64_t serial);
    void hash_newest_if_waiting();
    void settle(bool at_end);
    // Settles the report's problems and moves it on.
    void finish(Report& report);
    Slot& slot(std::uint64_t serial) { return slots_[serial - front_serial_]; }
    Report& report(std::uint64_t serial) { return std::get<Report>(slot(serial).event); }

    BlockReader blocks_;
    RecordItem* ahead_ = nullptr;  // the block after the one at hand, once looked at
    RingQueue<Slot> slots_;
    std::uint64_t front_serial_ = 0;   // of slots_.front(); each slot's serial is its place
    // The first blocks still waiting, by their client and the form of second
    // block that fits them, oldest first; and how many wait in all.
    std::unordered_map<std::size_t, std::deque<std::uint64_t>> waiting_;
    std::size_t waiting_count_ = 0;
    std::vector<std::uint64_t> named_;  // what `named_firsts` found last
    // The newest first block, not yet among them: in a record of runs one
    // after another, its second block comes next and pairs with it at once.
    std::optional<std::uint64_t> newest_first_;
    RingQueue<ReportEvent> ready_;
    bool handed_on_ = false;  // ready_.front() is the event `next` gave last
    // The newest first block when its checksum is not worked out yet: its
    // bytes are still held by the block reader.
    std::optional<std::uint64_t> unhashed_;
    Kind last_ = Kind::none;  // of the last block read; line ends alone are passed over
    std::uint64_t reports_ = 0;
    std::uint64_t read_to_ = 0;  // the record's offset after the last item read
    CalendarDate clock_today_;
};

}  // namespace aud
