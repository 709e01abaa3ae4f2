/*
 * Builds a client's course of screenings and renders it as a table. course_entry takes one
 * report's date, score, status, problems and soundness, keeping the file index so that reports
 * from several records can be merged. put_in_time_order sorts the merged entries by ScreeningTime,
 * and course_text turns them into aligned rows in whatever order it is given.
 */
#include "history/course.h"

#include <algorithm>

#include "dsm5/specifiers.h"
#include "history/clients.h"
#include "history/columns.h"
#include "util/text.h"

namespace aud {

CourseEntry course_entry(const Report& report, std::size_t file)
{
    const Assessment& a = report.assessment;
    return {.time = {.date = calendar_date(a.client.today), .report = report.number, .file = file},
            .date = a.client.today,
            .score = a.score,
            .specifiers = report.status == ReportStatus::complete ? std::string(specifiers_answered_yes(a)) : std::string(),
            .status = report.status,
            .problems = problem_names(report.problems),
            .sound = sound(report)};
}

void put_in_time_order(std::vector<CourseEntry>& course)
{
    // A stable sort keeps entries with equal times in the order they were added.
    std::stable_sort(course.begin(), course.end(),
                     [](const CourseEntry& a, const CourseEntry& b) { return a.time < b.time; });
}

std::string course_text(const std::vector<CourseEntry>& course, const std::vector<std::string>& files)
{
    // With the default empty list, or with a single name, no file column is shown.
    const bool file_column = files.size() > 1;
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"report", "date", "score", "severity", "specifiers", "status", "problems"});
    for (const CourseEntry& entry : course) {
        rows.push_back({std::to_string(entry.time.report), date_cell(entry.date, entry.time),
                        std::to_string(entry.score), severity_name(entry.score), entry.specifiers,
                        std::string(status_name(entry.status)), entry.problems});
    }
    std::vector<Align> align = {Align::right, Align::left, Align::right, Align::left, Align::left, Align::left,
                                Align::left};
    if (file_column) {
        rows.front().insert(rows.front().begin(), "file");
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // Row i holds course[i - 1] because row 0 is the header; at() throws if an entry's
            // file index is past the names given.
            rows[i].insert(rows[i].begin(), shown_text(files.at(course[i - 1].time.file)));
        }
        // The alignment gains a matching first column so that each alignment still lines up with
        // its cell.
        align.insert(align.begin(), Align::left);
    }
    return aligned_columns(rows, align);
}

}  // namespace aud
