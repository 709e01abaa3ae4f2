#include "history/course.h"

#include <algorithm>

#include "dsm5/specifiers.h"
#include "history/clients.h"
#include "history/columns.h"

namespace aud {

CourseEntry course_entry(const Report& report)
{
    const Assessment& a = report.assessment;
    return {.time = {.date = calendar_date(a.client.today), .report = report.number},
            .date = a.client.today,
            .score = a.score,
            .specifiers = report.status == ReportStatus::complete ? std::string(specifiers_answered_yes(a)) : std::string(),
            .status = report.status,
            .problems = problem_names(report.problems),
            .sound = sound(report)};
}

void put_in_time_order(std::vector<CourseEntry>& course)
{
    std::stable_sort(course.begin(), course.end(),
                     [](const CourseEntry& a, const CourseEntry& b) { return a.time < b.time; });
}

std::string course_text(const std::vector<CourseEntry>& course)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"report", "date", "score", "severity", "specifiers", "status", "problems"});
    for (const CourseEntry& entry : course) {
        rows.push_back({std::to_string(entry.time.report), date_cell(entry.date, entry.time),
                        std::to_string(entry.score), severity_name(entry.score), entry.specifiers,
                        std::string(status_name(entry.status)), entry.problems});
    }
    return aligned_columns(rows,
                           {Align::right, Align::left, Align::right, Align::left, Align::left, Align::left, Align::left});
}

}  // namespace aud
