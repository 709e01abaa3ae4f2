#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "record/block_reader.h"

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

    bool any() const { return answers_neither_y_nor_n > 0 || score_differs_from_answers; }
};

// One report: a first block, with the specifier answers of the second block
// that follows it when that pairing is certain.
struct Report {
    std::uint64_t number = 0;  // 1, 2, ... in file order
    std::uint64_t offset = 0;  // of the first block
    std::uint64_t size = 0;    // of the first block and the second block paired with it
    std::string bytes;         // those blocks as they stand in the record, `size` bytes
    Assessment assessment;     // specifier answers only when complete
    ReportStatus status = ReportStatus::complete;
    ReportProblems problems;
};

// "complete", "no specifier block", "specifiers uncertain".
std::string_view status_name(ReportStatus status);

// The problems as a list, ";" between them, in a fixed order: "answers
// neither y nor n", "score differs from answers". Empty when there is none.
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

// Pairs the blocks of a record into reports, in file order. The second block
// does not name its client, so pairing goes by order alone: a first block
// directly followed by a second block that fits its score is one report.
class ReportReader {
public:
    explicit ReportReader(ByteSource source);

    // The next report or problem; none at the end of the record or on a read
    // error.
    std::optional<ReportEvent> next();

    // Not ok once the record could not be read.
    const Status& status() const { return blocks_.status(); }

private:
    enum class Kind { none, first, second, skipped };

    const RecordItem* peek(std::size_t ahead);
    RecordItem pop();
    Report report_from(FirstBlock first);
    Report finished(Report report);

    BlockReader blocks_;
    std::deque<RecordItem> ahead_;
    std::deque<ReportEvent> queued_;
    Kind last_ = Kind::none;
    std::uint64_t reports_ = 0;
};

}  // namespace aud
