#pragma once

#include <string>

#include "history/summary.h"
#include "history/summary_suppression.h"

namespace aud {

// A summary as an SVG 1.1 chart: one bar per period, in time order, its
// screenings stacked by severity band from the first band of the table up,
// in the colours of the client chart; the screenings that are not sound
// hatched over the foot of the bar, as many as they are. The count axis
// starts at 0; periods are labelled at a step that keeps the labels apart;
// a caption says how many screenings were left out for a date that is not
// a real date, and another, when there are any, how many for a date in the
// future: they are not drawn as periods.
//
// Each period is a "period" group with a <title> giving its counts; in it a
// "bar BAND" rect per band in table order, and a "not-sound" rect.
// "count-label" texts stand at the height of their count, "period-label"
// texts under their bars.
//
// With counts withheld (the marks not all exact), no withheld count is
// drawn or written: a period whose screenings are withheld has no bar, only
// its mark at the foot of its place ("withheld-label"); in a bar whose
// severities are partly withheld, those withheld stack as one "bar withheld"
// rect on top, as high as the screenings the bar's shown severities leave;
// the hatching is drawn only where both the bar and the unsound screenings
// are shown; the tooltips and captions give the marks, and a caption says
// what they mean.
std::string summary_chart_svg(const SummaryTable& table, PeriodLength length);
std::string summary_chart_svg(const SummaryTable& table, PeriodLength length, const CountMarks& marks);

}  // namespace aud
