/*
 * Checks band_for, which maps a criterion score to an optional severity band, and the band table
 * behind it. Any score up to eleven gets a band, negative scores included, while a score above
 * eleven gets none. Each band keeps its codes, titles and SNOMED CT severity as fields of their
 * own. Its display text must contain the DSM and ICD-10-CM codes as "code / ICD-10-CM (code)" and
 * end with its severity word.
 */
#include "dsm5/severity.h"

#include <gtest/gtest.h>

#include <string>

namespace aud {
namespace {

// These are the lowest and highest bands' console lines, trailing newline included; a band's text
// is the same without that final newline.
constexpr std::string_view no_disorder = "\n\t\t no Disorder Diagnosied\n";
constexpr std::string_view severe = "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity\n";

TEST(BandFor, HasNoLowerBoundAndNothingAboveEleven)
{
    // A score of -3 still lands in the no-disorder band, so there is no lower bound.
    EXPECT_EQ(band_for(-3)->text, no_disorder.substr(0, no_disorder.size() - 1));
    EXPECT_EQ(band_for(11)->text, severe.substr(0, severe.size() - 1));
    // Twelve is one past the highest score the table covers.
    EXPECT_FALSE(band_for(12).has_value());
}

// Holds a score inside one band and every field that band should hold. severity_word is not a band
// field but what its text must end with.
struct BandFields {
    int score;
    std::string_view name, dsm5_code, icd9cm_title, icd10cm_code, icd10cm_title, snomed_severity,
        snomed_severity_term, disorder, severity_word, remission_icd9cm_code, remission_icd9cm_title,
        remission_icd10cm_code, remission_icd10cm_title;
};

// The codes, their titles and the SNOMED CT severity are fields of their own,
// and each band's text shows the very codes and severity its fields hold.
TEST(SeverityBandTable, EachBandNamesItsCodesAsFieldsAndItsTextShowsThem)
{
    // One score per band: 0 for none, 2 for mild, 5 for moderate and 6 for severe. The none band
    // holds empty strings in every field.
    const BandFields cases[] = {
        {0, "none", "", "", "", "", "", "", "", "", "", "", "", ""},
        {2, "mild", "305.00", "Alcohol abuse, unspecified", "F10.10", "Alcohol abuse, uncomplicated", "255604002",
         "Mild", "Alcohol use disorder, mild", "Mild Severity", "305.03", "Alcohol abuse, in remission", "F10.11",
         "Alcohol abuse, in remission"},
        {5, "moderate", "303.90", "Other and unspecified alcohol dependence, unspecified", "F10.20",
         "Alcohol dependence, uncomplicated", "6736007", "Moderate", "Alcohol use disorder, moderate",
         "Moderate Severity", "303.93", "Other and unspecified alcohol dependence, in remission", "F10.21",
         "Alcohol dependence, in remission"},
        {6, "severe", "303.90", "Other and unspecified alcohol dependence, unspecified", "F10.20",
         "Alcohol dependence, uncomplicated", "24484000", "Severe", "Alcohol use disorder, severe", "Severe Severity",
         "303.93", "Other and unspecified alcohol dependence, in remission", "F10.21",
         "Alcohol dependence, in remission"},
    };
    for (const BandFields& c : cases) {
        SCOPED_TRACE(c.score);
        const auto band = band_for(c.score);
        ASSERT_TRUE(band);
        EXPECT_EQ(band->name, c.name);
        EXPECT_EQ(band->dsm5_code, c.dsm5_code);
        EXPECT_EQ(band->icd9cm_title, c.icd9cm_title);
        EXPECT_EQ(band->icd10cm_code, c.icd10cm_code);
        EXPECT_EQ(band->icd10cm_title, c.icd10cm_title);
        EXPECT_EQ(band->snomed_severity, c.snomed_severity);
        EXPECT_EQ(band->snomed_severity_term, c.snomed_severity_term);
        EXPECT_EQ(band->disorder, c.disorder);
        EXPECT_EQ(band->remission_icd9cm_code, c.remission_icd9cm_code);
        EXPECT_EQ(band->remission_icd9cm_title, c.remission_icd9cm_title);
        EXPECT_EQ(band->remission_icd10cm_code, c.remission_icd10cm_code);
        EXPECT_EQ(band->remission_icd10cm_title, c.remission_icd10cm_title);
        // The none band has no codes, so its text is not checked for them.
        if (!c.dsm5_code.empty()) {
            // For score 5, for example, the text must contain "303.90 / ICD-10-CM (F10.20)".
            EXPECT_NE(band->text.find(std::string(c.dsm5_code) + " / ICD-10-CM (" + std::string(c.icd10cm_code) + ")"),
                      std::string_view::npos)
                << band->text;
            EXPECT_TRUE(band->text.ends_with(c.severity_word)) << band->text;
        }
    }
    // Exactly four bands exist, so the cases above reach each one.
    EXPECT_EQ(severity_band_table().size(), 4u);
}

}  // namespace
}  // namespace aud
