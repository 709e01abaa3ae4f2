#include "dsm5/severity.h"

#include <gtest/gtest.h>

#include <string>

namespace aud {
namespace {

constexpr std::string_view no_disorder = "\n\t\t no Disorder Diagnosied\n";
constexpr std::string_view severe = "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity\n";

TEST(BandFor, HasNoLowerBoundAndNothingAboveEleven)
{
    EXPECT_EQ(band_for(-3)->text, no_disorder.substr(0, no_disorder.size() - 1));
    EXPECT_EQ(band_for(11)->text, severe.substr(0, severe.size() - 1));
    EXPECT_FALSE(band_for(12).has_value());
}

struct BandFields {
    int score;
    std::string_view name, dsm5_code, icd10cm_code;
};

// The codes are fields of their own, and each band's text shows the very
// codes its fields hold.
TEST(SeverityBandTable, EachBandNamesItsCodesAsFieldsAndItsTextShowsThem)
{
    const BandFields cases[] = {
        {0, "none", "", ""},
        {2, "mild", "305.00", "F10.10"},
        {5, "moderate", "303.90", "F10.20"},
        {6, "severe", "303.90", "F10.20"},
    };
    for (const BandFields& c : cases) {
        const auto band = band_for(c.score);
        ASSERT_TRUE(band) << c.score;
        EXPECT_EQ(band->name, c.name);
        EXPECT_EQ(band->dsm5_code, c.dsm5_code);
        EXPECT_EQ(band->icd10cm_code, c.icd10cm_code);
        if (!c.dsm5_code.empty()) {
            EXPECT_NE(band->text.find(std::string(c.dsm5_code) + " / ICD-10-CM (" + std::string(c.icd10cm_code) + ")"),
                      std::string_view::npos)
                << band->text;
        }
    }
    EXPECT_EQ(severity_band_table().size(), 4u);
}

}  // namespace
}  // namespace aud
