// Feeds arbitrary bytes to the record reader as a record file and checks
// that every byte ends up in exactly one exported report or reported skip,
// in file order, and that both export formats take every report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/formats.h"
#include "record/report_reader.h"

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small pieces, so blocks cross the reader's refills.
    std::size_t at = 0;
    aud::ReportReader reader([&](char* buffer, std::size_t capacity, aud::Status&) {
        const std::size_t n = std::min({capacity, size - at, std::size_t{1} + at % 977});
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    });
    std::uint64_t covered = 0;
    std::uint64_t reports = 0;
    std::string rows;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<aud::Report>(&*event)) {
            check(report->offset == covered, "a report starts where the last thing ended");
            check(report->size > 0, "a report holds bytes");
            check(report->number == ++reports, "reports are numbered in order");
            covered += report->size;
            aud::append_export_row(rows, *report, aud::ExportFormat::csv);
            aud::append_export_row(rows, *report, aud::ExportFormat::jsonl);
        } else if (const auto& problem = std::get<aud::RecordProblem>(*event); problem.size > 0) {
            check(problem.offset == covered, "skipped bytes start where the last thing ended");
            covered += problem.size;
        }
    }
    check(reader.status().ok(), "reading memory never fails");
    check(covered == size, "every byte is in a report or in a reported skip");
    return 0;
}
