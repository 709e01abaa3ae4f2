#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "record/calendar_date.h"

namespace aud {

// When a screening took place, as a history orders screenings: by the date
// read as DD/MM/YYYY, the screenings of one day in file order (the files in
// the order given), and those whose date is not a real date after all
// others, in file order.
struct ScreeningTime {
    std::optional<CalendarDate> date;  // none: the recorded date is not a real date
    std::uint64_t report = 0;          // the report's number: order within its file
    std::size_t file = 0;              // which of the files read, in the order given

    bool operator<(const ScreeningTime& other) const
    {
        if (date.has_value() != other.date.has_value()) {
            return date.has_value();
        }
        if (date && *date != *other.date) {
            return *date < *other.date;
        }
        return file != other.file ? file < other.file : report < other.report;
    }
};

}  // namespace aud
