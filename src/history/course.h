#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "history/screening_time.h"
#include "record/report_reader.h"

namespace aud {

// One screening of a client's course.
struct CourseEntry {
    ScreeningTime time;
    std::string date;        // as recorded
    int score = 0;
    std::string specifiers;  // the specifiers answered y; empty unless complete
    ReportStatus status = ReportStatus::complete;
    std::string problems;    // problem_names: empty for none
    bool sound = true;       // complete and without problems
};

// A report of the `file`th record read (0 for the first).
CourseEntry course_entry(const Report& report, std::size_t file = 0);

// In time order: by date, then file order; dates that are not real last.
void put_in_time_order(std::vector<CourseEntry>& course);

// The course as aligned columns under a header line, one line per screening
// in the order given: report number, date (" date?" after one that is not
// real), score, severity, specifiers, status and problems. With the names of
// the records read, when there are several, each line begins with the name
// of its screening's record, under "file".
std::string course_text(const std::vector<CourseEntry>& course, const std::vector<std::string>& files = {});

}  // namespace aud
