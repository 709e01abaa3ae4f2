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

namespace aud {

enum class ReportStatus {
    complete,
    no_specifier_block,    // the first block is not followed by its second
    specifiers_uncertain,  // runs overlapped here: the second block may be another client's
};

// What makes a screening unsound although its blocks were read whole.
struct ReportProblems {
    int answers_neither_y_nor_n = 0;  // of the eleven, and of the three when complete
    bool score_differs_from_answers = false;
    Findings findings;  // the dates, and the specifiers' when complete

    bool any() const { return answers_neither_y_nor_n > 0 || score_differs_from_answers || findings.any(); }
};

// One report: a first block, with the specifier answers of the second block
// paired with it when that pairing is certain.
struct Report {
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
// neither y nor n", "score differs from answers", then the findings'
// names in the order of their enumeration. Empty when there is none.
std::string problem_names(const ReportProblems& problems);

// A complete report without problems: a screening that can be relied on.
inline bool sound(const Report& report)
{
    return report.status == ReportStatus::complete && !report.problems.any();
}

// Something in the record that is not a sound report, as the operator is
// told it: bytes skipped, or what is wrong with the report just read.
struct RecordProblem {
    std::string text;
    std::uint64_t offset = 0;  // the bytes skipped, if any
    std::uint64_t size = 0;
};

using ReportEvent = std::variant<Report, RecordProblem>;

// Pairs the blocks of a record into reports, given in the file order of
// their first blocks, each problem at its place.
//
// A second block that names its client is paired with the nearest earlier
// first block not yet paired that has the same four words and a score its
// form fits, whatever lies between: runs that share the record may overlap.
// A second block with the earlier credit is paired by order: with the first
// block directly before it, when its form fits; where the order shows that
// runs overlapped (that first block directly after another first block, or
// the second block directly followed by another second block), the report's
// specifiers are uncertain. A first block waits for its second block until
// more than `waiting_limit_reports` later reports and skipped runs, or
// `waiting_limit_bytes` of what they hold, have come after it; then it has
// none. That bounds what is held in memory.
class ReportReader {
public:
    static constexpr std::size_t waiting_limit_reports = 10000;
    static constexpr std::size_t waiting_limit_bytes = 8 << 20;

    // With `keep_bytes`, each report carries its blocks' bytes (`Report::bytes`).
    // A screening date after `today` (with a day's grace) is a problem.
    explicit ReportReader(ByteSource source, bool keep_bytes = false, CalendarDate today = clock_today());

    // The next report or problem; none at the end of the record or on a read
    // error.
    std::optional<ReportEvent> next();

    // Not ok once the record could not be read.
    const Status& status() const { return blocks_.status(); }

private:
    enum class Kind { none, first, second, skipped };

    // A report or a problem at its place in the file; a report waits while
    // its first block may still be paired.
    struct Slot {
        ReportEvent event;
        bool waiting = false;
        std::size_t bytes = 0;  // the memory it holds, roughly
        std::size_t key = 0;    // of a waiting report's client and form, once indexed
    };

    bool advance();
    void place(RecordProblem problem);
    void index_newest();
    void place_first(FirstBlock&& first);
    void place_second(const SecondBlock& second);
    std::optional<std::uint64_t> first_for_client(const SecondBlock& second);
    std::optional<std::uint64_t> first_by_order(const SecondBlock& second);
    void stop_waiting(std::uint64_t serial);
    void settle(bool at_end);
    // Settles the report's problems and moves it on.
    void finish(Report& report);

    BlockReader blocks_;
    std::optional<RecordItem> ahead_;  // the block after the one at hand, once looked at
    std::deque<Slot> slots_;
    std::uint64_t front_serial_ = 0;   // of slots_.front(); each slot's serial is its place
    std::size_t slot_bytes_ = 0;
    // The first blocks still waiting, by their client and the form of second
    // block that fits them, oldest first.
    std::unordered_map<std::size_t, std::deque<std::uint64_t>> waiting_;
    // The newest first block, not yet among them: in a record of runs one
    // after another, its second block comes next and pairs with it at once.
    std::optional<std::uint64_t> newest_first_;
    std::deque<ReportEvent> ready_;
    Kind last_ = Kind::none;
    Kind before_last_ = Kind::none;
    std::uint64_t reports_ = 0;
    CalendarDate today_;
};

}  // namespace aud
