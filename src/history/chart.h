#pragma once

#include <string>
#include <vector>

#include "history/clients.h"
#include "history/course.h"

namespace aud {

// A client's course (in time order) as an SVG 1.1 chart: time to scale
// along x, the score 0 to 11 up y over the severity bands of the band table,
// one point per screening with a real date, labelled with its score, and a
// line joining the sound ones in time order; a screening that is not sound
// is a hollow point. The title names the client, and a caption says how many
// screenings were left out for a date that is not a real date.
//
// The elements a reader looks for carry a class: "band" rects (id
// "band-NAME"), "score-label" texts at the height of their score,
// "date-label" texts, "point sound" and "point not-sound" circles, the
// "course" polyline, "point-label" texts and "caption" texts.
std::string chart_svg(const ClientKey& client, const std::vector<CourseEntry>& course);

}  // namespace aud
