// The page of one screening: golden pages for a typical, an unsound and an
// uncertain report; recorded words that cannot change the page; and, in a
// real browser, one printed page in A4 and in Letter that holds every field.
#include "history/report_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "kit/files.h"
#include "kit/printing.h"
#include "util/text.h"

namespace {

using aud::test::TempDir;

const aud::CalendarDate print_day{std::chrono::year{2027}, std::chrono::June, std::chrono::day{15}};

aud::Report report(std::uint64_t number, aud::ClientDetails client, const std::string& answers, int score,
                   const std::string& specifiers)
{
    aud::Report r;
    r.number = number;
    r.assessment.client = std::move(client);
    std::copy(answers.begin(), answers.end(), r.assessment.answers.begin());
    r.assessment.score = score;
    std::copy(specifiers.begin(), specifiers.end(), r.assessment.specifier_answers.begin());
    return r;
}

// Moderate, in sustained remission, sealed.
aud::Report typical()
{
    aud::Report r = report(3, {"13/12/2026", "Jane", "Doe", "01/02/1980"}, "yyyynnnnnnn", 4, "nyn");
    r.offset = 4821;
    r.size = 1899;
    r.second_offset = 6720;
    r.second_size = 480;
    return r;
}

// Cut short after two answers, one of them neither y nor n, a score that
// is not theirs and a screening date that is not a real date.
aud::Report unsound()
{
    aud::Report r = report(1, {"31/02/2026", "Jane", "Doe", "01/02/1980"}, "yx---------", 3, "---");
    r.size = 1700;
    r.status = aud::ReportStatus::no_specifier_block;
    r.problems.answers_neither_y_nor_n = 1;
    r.problems.answers_not_given = 9;
    r.problems.score_differs_from_answers = true;
    r.problems.findings.add(aud::Finding::screening_date_not_real);
    return r;
}

// Severe; the specifier block may be another client's, so its sustained
// remission is neither shown nor coded.
aud::Report uncertain()
{
    aud::Report r = report(2, {"14/12/2026", "John", "Roe", "31/12/1969"}, "yyyyyynnnnn", 6, "nyn");
    r.offset = 1899;
    r.size = 1903;
    r.second_offset = 4300;
    r.second_size = 470;
    r.status = aud::ReportStatus::specifiers_uncertain;
    return r;
}

struct Golden {
    const char* file;
    aud::Report report;
    aud::ReportPlace place;
};

const Golden goldens[] = {
    {"report_typical.html", typical(), {"etohdsmv.txt", aud::SealState::verified}},
    {"report_unsound.html", unsound(), {"etohdsmv.txt", aud::SealState::not_sealed}},
    {"report_uncertain.html", uncertain(), {"clinic/etohdsmv.txt", aud::SealState::changed}},
};

TEST(ReportPage, IsTheGoldenPageForATypicalAnUnsoundAndAnUncertainReport)
{
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.file);
        EXPECT_EQ(aud::report_page(g.report, g.place, print_day), aud::test::golden(g.file));
    }
}

TEST(ReportPage, SaysEachSealStateAndTheDayTheDatesAreCheckedAgainst)
{
    const struct {
        aud::SealState seal;
        const char* said;
    } seals[] = {{aud::SealState::verified, "verified: the record is as sealed at this report"},
                 {aud::SealState::not_sealed, "not sealed: no seal covers all of this report"},
                 {aud::SealState::changed, "changed: the record is not as sealed at this report"},
                 {aud::SealState::not_checked, "not checked: the record was not read from a regular file"}};
    for (const auto& s : seals) {
        const std::string page = aud::report_page(typical(), {"etohdsmv.txt", s.seal}, print_day);
        EXPECT_NE(page.find("<th>Seal</th><td colspan=\"3\">" + std::string(s.said) + "</td>"), std::string::npos)
            << s.said;
    }
    // A screening on the day after the page's day is within the clock's
    // grace; two days after, it is in the future by that day.
    aud::Report later = typical();
    later.assessment.client.today = "17/06/2027";
    later.problems.findings.add(aud::Finding::screening_date_in_future);
    const std::string page = aud::report_page(later, {"etohdsmv.txt", aud::SealState::verified}, print_day);
    EXPECT_NE(page.find("<li>screening date '17/06/2027' is after today's date 15/06/2027 by this computer's "
                        "clock</li>"),
              std::string::npos);
    EXPECT_NE(page.find("<p>Printed 15/06/2027.</p>"), std::string::npos);
}

// The page's markup, its texts left out: every tag in order.
std::vector<std::string> tags_of(const std::string& page)
{
    std::vector<std::string> tags;
    const std::regex tag("<[^>]*>");
    for (std::sregex_iterator at(page.begin(), page.end(), tag), end; at != end; ++at) {
        tags.push_back(at->str());
    }
    return tags;
}

// The text between <bdi> and </bdi> of the field labelled `label`.
std::string field_text(const std::string& page, const std::string& label)
{
    const std::size_t field = page.find("<th>" + label + "</th>");
    const std::size_t from = page.find("<bdi>", field) + 5;
    return page.substr(from, page.find("</bdi>", from) - from);
}

const std::string long_name = std::string(100000, 'M');
// Each Hebrew letter is two bytes: a cut in the wrong place splits one.
const std::string long_hebrew = [] {
    std::string name;
    while (name.size() < 100000) {
        name += "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
    }
    return name;
}();

// Recorded words are shown as text whatever they hold: the page's markup
// is the same as for plain names, each word shows as written (escaped), and
// a word too long for its line is cut on the page, at a character, with an
// ellipsis.
TEST(ReportPage, RecordedWordsAreShownAsTextAndCutOnlyOnThePage)
{
    const std::vector<std::string> plain_tags = tags_of(aud::report_page(unsound(), {"etohdsmv.txt"}, print_day));
    const struct {
        const char* what;
        std::string word;
        std::string shown;  // the whole word as the page holds it
        bool cut;           // too long for any line
    } cases[] = {
        {"a script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", false},
        {"an attribute", "\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;", false},
        {"an entity", "&amp;&#60;", "&amp;amp;&amp;#60;", false},
        {"a comment and a style", "<!--<style>*{display:none}</style>",
         "&lt;!--&lt;style&gt;*{display:none}&lt;/style&gt;", false},
        {"terminal controls and bytes that are not UTF-8", "\x1b[31m\xff\xc3", "\\x1b[31m\xef\xbf\xbd\xef\xbf\xbd",
         false},
        {"right-to-left text and an override", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\xe2\x80\xae",
         "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\xe2\x80\xae", false},
        {"a 100,000-byte name", long_name, long_name, true},
        {"a 100,000-byte right-to-left name", long_hebrew, long_hebrew, true},
    };
    const std::string ellipsis = "\xe2\x80\xa6";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        aud::Report r = unsound();
        r.assessment.client = {c.word, c.word, c.word, c.word};
        const std::string page = aud::report_page(r, {c.word}, print_day);
        EXPECT_EQ(tags_of(page), plain_tags);
        for (const char* label : {"Last name", "First name", "Date of birth", "Screening date"}) {
            const std::string shown = field_text(page, label);
            const bool name = std::string_view(label).ends_with("name");
            if (name && !c.cut) {
                EXPECT_EQ(shown, c.shown) << label;
                continue;
            }
            if (shown == c.shown && !c.cut) {
                continue;  // a date field with room for it
            }
            // Cut: a start of the word as shown, whole characters, then an
            // ellipsis.
            ASSERT_TRUE(shown.ends_with(ellipsis)) << label;
            const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
            EXPECT_GE(kept.size(), name ? 30u : 10u) << label;
            EXPECT_TRUE(c.shown.starts_with(kept)) << label;
            EXPECT_EQ(aud::valid_utf8(kept), kept) << label;
        }
        EXPECT_LT(page.size(), 30000u);
    }
}

// The unsound report's answers as the page words them.
const std::vector<std::string> cut_short_answers = {"yes",       "'x' does not count", "not given", "not given",
                                                    "not given", "not given",          "not given", "not given",
                                                    "not given", "not given",          "not given"};

// The texts a printed page must hold, one line each where the page sets
// them on one line.
struct Expected {
    std::vector<std::string> texts;
    std::vector<std::string> answers;  // of criteria 1 to 11, as the page words them
};

// In a real browser: one page in A4 and in Letter, holding every field,
// and not blank. The worst case has every problem at once and 100,000-byte
// names in every field.
TEST(ReportPage, PrintsOnOnePageInA4AndInLetterInABrowser)
{
    aud::Report worst = unsound();
    worst.problems.findings.add(aud::Finding::date_of_birth_not_real);
    worst.problems.findings.add(aud::Finding::screening_date_in_future);
    worst.assessment.client = {std::string(100000, '9'), long_hebrew, "<b>" + long_name, long_name};
    const struct {
        const char* what;
        aud::Report report;
        aud::ReportPlace place;
        Expected expected;
    } cases[] = {
        {"typical", typical(), goldens[0].place,
         {{"Doe", "Jane", "01/02/1980", "13/12/2026", "4 of 11",
           "moderate: Alcohol use disorder, moderate, in sustained remission", "303.93", "F10.21",
           "sustained remission: yes", "complete", "report 3 of etohdsmv.txt", "verified", "Printed 15/06/2027."},
          {"yes", "yes", "yes", "yes", "no", "no", "no", "no", "no", "no", "no"}}},
        {"unsound", unsound(), goldens[1].place,
         {{"This screening is not sound", "10 answers did not count: screen the client again",
           "score 3 but 1 criteria answered y: screen the client again", "3 of 11", "F10.10", "305.00",
           "no specifier block", "not sealed"},
          cut_short_answers}},
        {"uncertain", uncertain(), goldens[2].place,
         {{"Roe", "John", "6 of 11", "severe: Alcohol use disorder, severe", "F10.20", "303.90",
           "uncertain: not shown", "changed"},
          {"yes", "yes", "yes", "yes", "yes", "yes", "no", "no", "no", "no", "no"}}},
        {"every problem and 100,000-byte words", worst, {long_name, aud::SealState::verified},
         {{"This screening is not sound", "no specifier block: the specifiers were not recorded"},
          cut_short_answers}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = aud::report_page(c.report, c.place, print_day);
        for (const char* paper : {"A4", "letter"}) {
            SCOPED_TRACE(paper);
            TempDir dir;
            const aud::test::Printed printed = aud::test::print_page(dir, page, paper);
            if (printed.missing) {
                REQUIRE_TOOL(*printed.missing);
            }
            ASSERT_TRUE(printed.error.empty()) << printed.error;
            EXPECT_EQ(printed.pages, 1);
            EXPECT_FALSE(printed.blank);
            for (const std::string& text : c.expected.texts) {
                EXPECT_NE(printed.text.find(text), std::string::npos) << text << "\n" << printed.text;
            }
            EXPECT_EQ(aud::test::criteria_answers(printed.layout_text), c.expected.answers) << printed.layout_text;
        }
    }
}

}  // namespace
