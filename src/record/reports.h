#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "record/record_blocks.h"

namespace aud {

enum class ReportStatus {
    complete,
    no_specifier_block,    // the first block is not followed by its second
    specifiers_uncertain,  // runs overlapped here: the second block may be another client's
};

// One report: a first block, with the specifier answers of the second block
// that follows it when that pairing is certain.
struct Report {
    std::uint64_t number = 0;  // 1, 2, ... in file order
    std::uint64_t offset = 0;  // of the first block
    std::uint64_t size = 0;    // of the first block and the second block paired with it
    Assessment assessment;     // specifier answers only when complete
    ReportStatus status = ReportStatus::complete;
};

// Something in the record that was not exported as it stands, as the
// operator is told it.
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

    std::error_code error() const { return blocks_.error(); }

private:
    enum class Kind { none, first, second, skipped };

    const RecordItem* peek(std::size_t ahead);
    RecordItem pop();
    Report report_from(FirstBlock first);

    RecordReader blocks_;
    std::deque<RecordItem> ahead_;
    std::deque<ReportEvent> queued_;
    Kind last_ = Kind::none;
    std::uint64_t reports_ = 0;
};

}  // namespace aud
