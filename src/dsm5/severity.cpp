/*
 * Holds the four severity bands as one constant table and maps a score to a band by testing the
 * bands in order. band_index walks the table and returns the index of the first band whose range
 * holds the score. band_for turns that index into a copy of the band. All text fields are views of
 * string literals, so a copy stays valid for the whole program. The ranges (up to 1, 2–3, 4–5,
 * 6–11) neither overlap nor leave gaps, so every score up to 11, negative scores included, falls
 * in exactly one band.
 */
#include "dsm5/severity.h"

namespace aud {
namespace {

// The texts, "Diagnosied" and the lower-case "v" included, are kept exactly
// as stored records and operators know them: the record reader matches them.
constexpr SeverityBandTable bands{{
    {.lowest = std::nullopt, .highest = 1, .text = "\n\t\t no Disorder Diagnosied", .name = "none",
     .dsm5_code = "", .icd9cm_title = "", .icd10cm_code = "", .icd10cm_title = "", .snomed_severity = "",
     .snomed_severity_term = "", .disorder = "", .remission_icd9cm_code = "", .remission_icd9cm_title = "",
     .remission_icd10cm_code = "", .remission_icd10cm_title = ""},
    {.lowest = 2, .highest = 3, .text = "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity", .name = "mild",
     .dsm5_code = "305.00", .icd9cm_title = "Alcohol abuse, unspecified", .icd10cm_code = "F10.10",
     .icd10cm_title = "Alcohol abuse, uncomplicated", .snomed_severity = "255604002", .snomed_severity_term = "Mild",
     .disorder = "Alcohol use disorder, mild", .remission_icd9cm_code = "305.03",
     .remission_icd9cm_title = "Alcohol abuse, in remission", .remission_icd10cm_code = "F10.11",
     .remission_icd10cm_title = "Alcohol abuse, in remission"},
    {.lowest = 4, .highest = 5, .text = "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity",
     .name = "moderate", .dsm5_code = "303.90", .icd9cm_title = "Other and unspecified alcohol dependence, unspecified",
     .icd10cm_code = "F10.20", .icd10cm_title = "Alcohol dependence, uncomplicated", .snomed_severity = "6736007",
     .snomed_severity_term = "Moderate", .disorder = "Alcohol use disorder, moderate",
     .remission_icd9cm_code = "303.93",
     .remission_icd9cm_title = "Other and unspecified alcohol dependence, in remission",
     .remission_icd10cm_code = "F10.21", .remission_icd10cm_title = "Alcohol dependence, in remission"},
    {.lowest = 6, .highest = 11, .text = "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity",
     .name = "severe", .dsm5_code = "303.90", .icd9cm_title = "Other and unspecified alcohol dependence, unspecified",
     .icd10cm_code = "F10.20", .icd10cm_title = "Alcohol dependence, uncomplicated", .snomed_severity = "24484000",
     .snomed_severity_term = "Severe", .disorder = "Alcohol use disorder, severe",
     .remission_icd9cm_code = "303.93",
     .remission_icd9cm_title = "Other and unspecified alcohol dependence, in remission",
     .remission_icd10cm_code = "F10.21", .remission_icd10cm_title = "Alcohol dependence, in remission"},
}};

}  // namespace

const SeverityBandTable& severity_band_table()
{
    return bands;
}

std::optional<std::size_t> band_index(int score)
{
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // A missing lower bound accepts any score, so 0 and negative scores land in the first
        // band. Example: score 4 fails band 0 (4 > 1) and band 1 (4 > 3), then meets band 2's 4–5,
        // giving index 2, "moderate".
        if ((!bands[i].lowest || score >= *bands[i].lowest) && score <= bands[i].highest) {
            return i;
        }
    }
    // Reached only for scores above 11, which no band holds.
    return std::nullopt;
}

std::optional<SeverityBand> band_for(int score)
{
    const std::optional<std::size_t> index = band_index(score);
    // Copies the band out of the table. An empty optional from band_index stays empty.
    return index ? std::optional<SeverityBand>(bands[*index]) : std::nullopt;
}

}  // namespace aud
