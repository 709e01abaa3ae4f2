#pragma once

#include <string>
#include <string_view>

#include "record/reports.h"

namespace aud {

enum class ExportFormat { csv, jsonl };

// The header row (CSV) or nothing (JSON Lines), with its line break.
std::string export_header(ExportFormat format);

// One report as one row, with its line break, appended to `out`.
void append_export_row(std::string& out, const Report& report, ExportFormat format);

// CSV field quoting: a field holding a comma, double quote or line break is
// put in double quotes, and its double quotes doubled.
void append_csv_field(std::string& out, std::string_view field);

}  // namespace aud
