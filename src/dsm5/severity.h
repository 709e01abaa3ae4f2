#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace aud {

// One severity band: the scores it holds, the text the console and the
// record show, and what that text names as fields.
struct SeverityBand {
    std::optional<int> lowest;  // none: no lower bound
    int highest;
    std::string_view text;
    std::string_view name;          // "none", "mild", ...: what an export calls the band
    // The rest is empty for no disorder.
    std::string_view dsm5_code;     // an ICD-9-CM code, as DSM-5 gives it
    std::string_view icd9cm_title;  // the title ICD-9-CM gives that code
    std::string_view icd10cm_code;
    std::string_view icd10cm_title;
    std::string_view snomed_severity;       // the SNOMED CT code of the severity
    std::string_view snomed_severity_term;  // its preferred term: "Mild", ...
    std::string_view disorder;              // "Alcohol use disorder, mild", ...
    // The codes of the disorder in early or sustained remission, which the
    // console and the record never show: the band's own codes name a
    // current disorder.
    std::string_view remission_icd9cm_code;
    std::string_view remission_icd9cm_title;
    std::string_view remission_icd10cm_code;
    std::string_view remission_icd10cm_title;
};

using SeverityBandTable = std::array<SeverityBand, 4>;

// The four bands in the order they are tested.
const SeverityBandTable& severity_band_table();

// The first band, in table order, whose range holds the score; none above 11.
std::optional<SeverityBand> band_for(int score);

// That band's place in the table.
std::optional<std::size_t> band_index(int score);

}  // namespace aud
