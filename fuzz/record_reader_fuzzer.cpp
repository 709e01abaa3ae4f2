// Feeds arbitrary bytes to the record reader as a record file and checks
// that every byte ends up in exactly one block of an exported report or in
// one reported skip (line ends alone between blocks pass unsaid), that reports come in the order of their first blocks,
// that the CSV and JSON Lines exports take every report, and that each FHIR
// Bundle is one line of JSON that the JSON library reads back and writes
// again byte for byte: the streamed bundle is what a document would give.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/fhir.h"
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

// LF or CR LF, one or more: what an editor leaves between blocks, passed
// over without a word.
bool line_ends_only(const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
            ++i;
        } else if (bytes[i] != '\n') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small chunks, so blocks cross the reader's refills.
    std::size_t at = 0;
    aud::ReportReader reader(
        [&](char* buffer, std::size_t capacity, aud::Status&) {
            const std::size_t n = std::min({capacity, size - at, std::size_t{1} + at % 977});
            std::memcpy(buffer, data + at, n);
            at += n;
            return n;
        },
        true);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // offset, size
    std::uint64_t reports = 0;
    std::uint64_t last_report_offset = 0;
    std::string rows;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<aud::Report>(&*event)) {
            check(report->size > 0, "a report holds bytes");
            check(report->number == ++reports, "reports are numbered in order");
            check(reports == 1 || report->offset > last_report_offset, "reports come in the order of first blocks");
            check(report->second_size > 0 || report->status == aud::ReportStatus::no_specifier_block,
                  "a report without a second block says so");
            check(report->second_size == 0 || report->second_offset > report->offset,
                  "a second block comes after its first");
            last_report_offset = report->offset;
            ranges.emplace_back(report->offset, report->size);
            if (report->second_size > 0) {
                ranges.emplace_back(report->second_offset, report->second_size);
            }
            aud::append_export_row(rows, *report, aud::ExportFormat::csv);
            aud::append_export_row(rows, *report, aud::ExportFormat::jsonl);
            std::string bundle;
            const std::vector<std::string> said = aud::append_fhir_bundle(bundle, *report);
            const bool named = !report->assessment.client.first_name.empty() ||
                               !report->assessment.client.last_name.empty();
            check(named != bundle.empty(), "a report gets a Bundle exactly when it has a name");
            if (named) {
                check(bundle.find('\n') == bundle.size() - 1, "a Bundle is one line");
                const auto json = nlohmann::ordered_json::parse(bundle, nullptr, false);
                check(!json.is_discarded(), "a Bundle is valid JSON");
                check(json.dump() + "\n" == bundle, "a Bundle is what the JSON library writes for it");
                check(json["entry"][0]["resource"]["resourceType"] == "Patient", "a Bundle starts with its Patient");
            } else {
                check(said.size() == 1, "a report without names is said once");
            }
        } else if (const auto* skipped = std::get_if<aud::SkippedBytes>(&*event)) {
            ranges.emplace_back(skipped->offset, skipped->size);
        }
    }
    check(reader.status().ok(), "reading memory never fails");
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t covered = 0;
    for (const auto& [offset, length] : ranges) {
        check(offset >= covered, "blocks and skipped bytes tile the record, none twice");
        check(line_ends_only(data + covered, offset - covered), "bytes left unsaid between are line ends alone");
        covered = offset + length;
    }
    check(covered <= size && line_ends_only(data + covered, size - covered),
          "every byte is in a report's block or in a reported skip, or is one of line ends alone");
    return 0;
}
