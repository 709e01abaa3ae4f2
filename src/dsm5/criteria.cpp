/*
 * Holds the constant table of the eleven criteria and the two functions that expose it. Each entry
 * fixes, for one criterion, its wording and the exact bytes placed around it on the console and in
 * the record. These endings differ between criteria: criteria 2 and 6 put nothing between their
 * wording and the answer label in the record. Criterion 6 ends its record answer with a tab, and
 * criterion 11 ends its record answer with a blank line. A change to any of these strings changes
 * the bytes of new records.
 */
#include "dsm5/criteria.h"

namespace aud {
namespace {

// The texts, their spaces and punctuation included, are kept exactly as
// stored records and operators know them: the record reader matches them.
constexpr CriterionTable criteria{{
    {.number = 1,
     .kind = Statement{.text = {"Alcohol is often taken in larger amounts or over a longer period",
                                "than was intended."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 2,
     .kind = Statement{.text = {"There is a persistent desire or unsuccessful efforts to cut down or",
                                "control alcohol use."},
                       .console_ending = "\n ", .record_separator = ""},
     .record_ending = "\n"},
    {.number = 3,
     .kind = Statement{.text = {"A great deal of time is spent in activities necessary to obtain alcohol,",
                                "use alcohol, or recover from its effects."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 4,
     .kind = Statement{.text = {"Craving, or a strong desire or urge to use alcohol."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 5,
     .kind = Statement{.text = {"Recurrent alcohol use resulting in a failure to fulfill major role",
                                "obligations at work, school, or home."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 6,
     .kind = Statement{.text = {"Continued alcohol use despite having persistent or recurrent social or",
                                "interpersonal problems caused or exacerbated by the effects of alcohol."},
                       .console_ending = "\n", .record_separator = ""},
     .record_ending = "\t"},
    {.number = 7,
     .kind = Statement{.text = {"Important social, occupational, or recreational activities are given up",
                                "or reduced because of alcohol use."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 8,
     .kind = Statement{.text = {"Recurrent alcohol use in situations in which it is physically hazardous."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 9,
     .kind = Statement{.text = {"Alcohol use is continued despite knowledge of having a persistent or",
                                "recurrent physical or psychological problem that is likely to have been",
                                "caused or exacerbated by alcohol."},
                       .console_ending = " \n", .record_separator = " "},
     .record_ending = "\n"},
    {.number = 10,
     .kind = Group{.heading = "Tolerance, as defined by either of the following:",
                   .item_a = {"A need for markedly increased amounts of alcohol to achieve",
                              "intoxication or desired effect."},
                   .item_b = {"A markedly diminished effect with continued use of the same amount",
                              "of alcohol."},
                   .console_item_a_ending = "\n", .record_item_ending = "\n",
                   .record_answer_label = "        Answer:  \t"},
     .record_ending = "\n"},
    {.number = 11,
     .kind = Group{.heading = "Withdrawal, as manifested by either of the following:",
                   .item_a = {"The characteristic withdrawal syndrome for alcohol."},
                   .item_b = {"Alcohol (or a closely related substance, such as a benzodiazepine) is",
                              "taken to relieve or avoid withdrawal symptoms."},
                   .console_item_a_ending = " \n", .record_item_ending = " \n",
                   .record_answer_label = "       Answer: \t"},
     .record_ending = "\n\n"},
}};

}  // namespace

// Builds the line from the first line_count console lines only, with one space before every line
// after the first. Criterion 9's three lines become one line with two spaces inserted. A default
// Wording has line_count 0 and gives an empty string.
std::string Wording::single_line() const
{
    std::string line;
    for (std::size_t i = 0; i < line_count; ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += console_lines[i];
    }
    return line;
}

// Returns a reference to the namespace-scope constexpr table, which lives for the whole program,
// so callers may keep the reference.
const CriterionTable& criterion_table()
{
    return criteria;
}

}  // namespace aud
