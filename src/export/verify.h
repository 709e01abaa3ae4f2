#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/seal_line.h"
#include "record/sealed_snapshot.h"
#include "util/status.h"

namespace aud {

// What the seal says of one report of the record as it stands.
enum class ReportSeal {
    as_sealed,   // every block of it is found as sealed, in its place
    not_sealed,  // some block of it no seal line covers
    changed,     // some block of it is changed, moved or cut, or its seal line was changed
};

// A report a difference concerns, and how.
struct ReportMark {
    std::uint64_t report = 0;
    ReportSeal seal = ReportSeal::changed;
};

// What --verify found: each difference as a line to say ("report 3: ...",
// "seal line 4: ...", "bytes 100-199: ..."), in file order of the seal and
// then of the record, and the seal's last chain value, if it has one.
struct Verification {
    std::vector<std::string> differences;
    std::vector<ReportMark> marks;  // each report the differences concern, as often as they do
    std::optional<Digest> last_chain;
    Status status;  // not ok when the record could not be read
};

// What the verification says of report `number`: changed when any
// difference makes it so, otherwise not sealed when any does, otherwise as
// sealed.
ReportSeal report_seal(const Verification& verification, std::uint64_t number);

// Checks the first `snapshot.record_size` bytes of the record open on
// `record_fd` against the seal. Reports are named by the export's numbers
// for the record as it stands. With `kept`, the record must also still lead
// to that chain value: some line of an unbroken chain must carry it.
Verification verify_record(int record_fd, const SealedSnapshot& snapshot, const std::optional<Digest>& kept = {});

// The steps of verify_record, each of use alone.

// A stretch of the record as the reader splits it: a block, or bytes that are
// none; with the report it belongs to, if any.
struct Stretch {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    Digest digest{};
    std::uint64_t report = 0;  // 0: no report
    bool first_block = false;
};

// The first `size` bytes of the record open on `fd`, split into stretches.
Status read_stretches(int fd, std::uint64_t size, std::vector<Stretch>& stretches);

// A seal line as read, numbered from 1 as the seal's lines are.
struct CheckedLine {
    SealLine line;
    std::size_t number = 0;
    bool chained = true;  // its chain value follows from the lines before it
};

// The seal's lines that can be read, each chain value checked, with the
// differences found on the way (each a "seal line N: ..." line) and the
// last chain value. A line is taken as following the one before when it
// follows either that line's chain value as written or the value it should
// have had: so an edit of one line's chain value breaks that line alone.
// What a cut-short write or a conversion of line ends leaves (a torn line,
// an empty line, CR LF line ends) is named but breaks no chain.
struct CheckedSeal {
    std::vector<CheckedLine> lines;
    std::vector<std::string> differences;
    std::optional<Digest> last_chain;
};
CheckedSeal check_seal(const std::string& text, const std::optional<Digest>& kept);

// Which stretch each sealed block line was found as.
struct Matching {
    bool earlier_as_sealed = true;  // the bytes of a "before" line, if any
    std::size_t first_sealed = 0;   // the first stretch past those bytes
    std::vector<std::optional<std::size_t>> found;  // per block line
    std::vector<bool> ordered;  // found, and in the seal's order
    std::vector<bool> claimed;  // per stretch: some line found it
};

// Takes a "before" line off the front of `lines` and checks its bytes, then
// finds each sealed block among the stretches: first where it was sealed,
// then by its digest among those not yet taken, after the one found for
// the line before it where there is one, so that a record shifted by an
// insertion finds its blocks in order and identical blocks each their own.
// Splits the stretch that runs on past the bytes sealed before.
Status match_lines(int fd, std::uint64_t record_size, std::vector<Stretch>& stretches,
                   std::vector<CheckedLine>& lines, Matching& matching);

// Each difference between the matched seal and record, worded for the
// report that holds it, or by its bytes where that is not certain; and in
// `marks`, each report of the record as it stands that a difference
// concerns, with a block found where its seal line was changed among them.
std::vector<std::string> word_differences(const std::vector<Stretch>& stretches,
                                          const std::vector<CheckedLine>& lines, const Matching& matching,
                                          std::uint64_t record_size, std::vector<ReportMark>& marks);

}  // namespace aud
