#pragma once

#include <string>

#include "record/report_reader.h"

namespace aud {

enum class ExportFormat { csv, jsonl };

// The header row (CSV) or nothing (JSON Lines), with its line break.
std::string export_header(ExportFormat format);

// One report as one row, with its line break, appended to `out`.
void append_export_row(std::string& out, const Report& report, ExportFormat format);

}  // namespace aud
