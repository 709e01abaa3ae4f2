#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/report_reader.h"

namespace aud {

// What the export writes: CSV rows, JSON Lines rows, or one FHIR Bundle per
// report (written by export/fhir.h, not here).
enum class ExportFormat { csv, jsonl, fhir };

// The header row (CSV) or nothing (JSON Lines, FHIR), with its line break; with
// `file_column`, the row ends with a column "file".
std::string export_header(ExportFormat format, bool file_column = false);

// One report as one row (CSV or JSON Lines), with its line break, appended
// to `out`. With
// `file`, the name of the record it came from (when several are read), the
// row ends with it under "file".
void append_export_row(std::string& out, const Report& report, ExportFormat format,
                       std::optional<std::string_view> file = std::nullopt);

// `field` as one CSV field, appended to `out`, as every row writes its
// fields: a formula guarded, quoted where it must be.
void append_csv_field(std::string& out, std::string_view field);

}  // namespace aud
