/*
 * Builds the exact text of a report's two record blocks from an assessment. The first block holds
 * the client line, one line per criterion with its answer, the score and the band text. The second
 * block holds each specifier's answer and ends in a credit. The one-argument `second_block_text`
 * hashes the first block's text and passes the result to the three-argument form, so both blocks
 * must be built from the same assessment.
 */
#include "record/report_text.h"

#include <string>
#include <variant>

#include "dsm5/criteria.h"
#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "record/block_checksum.h"

namespace aud {
namespace {

// The four client fields are appended as they stand, with nothing escaped, so a tab typed into a
// name stays in the line.
void append_client_line(std::string& out, const ClientDetails& client)
{
    out += "FIRST NAME:  ";
    out += client.first_name;
    out += "\t LAST NAME:  ";
    out += client.last_name;
    out += "\t";
    out += "TODAYS DATE:  ";
    out += client.today;
    out += "\t Clients Date Of Birth:  ";
    out += client.date_of_birth;
    out += "\n";
}

// A criterion's wording on a single line, up to its answer.
void append_wording_line(std::string& out, const Statement& statement)
{
    out += ".\t";
    out += statement.text.single_line();
    out += statement.record_separator;
    out += "\t Answer:  ";
}

// The group's heading comes first, then items a and b, each on its own line with its record
// ending, then the answer label; the caller appends the answer after it.
void append_wording_line(std::string& out, const Group& group)
{
    out += ". ";
    out += group.heading;
    out += " \n";
    out += "a.\t";
    out += group.item_a.single_line();
    out += group.record_item_ending;
    out += "b.\t";
    out += group.item_b.single_line();
    out += group.record_item_ending;
    out += group.record_answer_label;
}

void append_criterion_line(std::string& out, const Criterion& c, char answer)
{
    out += "\n ";
    out += std::to_string(c.number);
    // std::visit calls the Statement or the Group overload, depending on which kind the criterion
    // holds.
    std::visit([&](const auto& kind) { append_wording_line(out, kind); }, c.kind);
    out += answer;
    out += c.record_ending;
}

}  // namespace

std::string first_block_text(const Assessment& assessment)
{
    std::string out;
    append_client_line(out, assessment.client);
    out += "\n The following questions  derive from the DSM V \n\n";
    for (std::size_t i = 0; i < criterion_count; ++i) {
        append_criterion_line(out, criterion_table()[i], assessment.answers[i]);
    }
    out += "\n\n Your total Alcohol Disorder score is:  ";
    out += std::to_string(assessment.score);
    out += "  Out of 11 \n\n";
    out += "\n\n The final diagnosis:\n\n";
    // When `band_for` gives no band, the diagnosis heading is left with nothing under it.
    if (auto band = band_for(assessment.score)) {
        out += band->text;
        out += "\n";
    }
    return out;
}

namespace {

// The second block up to its credit.
std::string second_block_body(const Assessment& assessment)
{
    std::string out = "\n\nADDITIONAL SPECIFIERS: \n\n";
    for (std::size_t i = 0; i < specifier_count; ++i) {
        const Specifier& specifier = specifier_table()[i];
        const char answer = assessment.specifier_answers[i];
        // A hidden question leaves out only its wording: the answer line is still written, so the
        // record keeps an answer even for a question the score hid.
        if (question_shown(specifier, assessment.score)) {
            out += specifier.record_question;
        }
        out += "       Answer: \t";
        out += answer;
        out += "\n\n";
        if (answer == yes_answer) {
            out += specifier.notice;
            out += "\n";
        }
    }
    out += "\n\n\nThank you for completing the DSM V   ";
    return out;
}

}  // namespace

std::string second_block_text(const Assessment& assessment, CreditForm form, std::string_view first_checksum)
{
    const ClientDetails& c = assessment.client;
    std::string out = second_block_body(assessment) + "(recorded by aud-screen";
    // Plain ends at "(recorded by aud-screen)"; naming adds the four client words; checksum also
    // appends the given first-block checksum.
    if (form != CreditForm::plain) {
        out += " for " + c.first_name + " " + c.last_name + ", born " + c.date_of_birth + ", screened " + c.today;
    }
    if (form == CreditForm::checksum) {
        out += ", first block ";
        out += first_checksum;
    }
    return out + ")";
}

// The credit names the client with the four words exactly as read, and its
// own first block by its checksum, so that a second block is paired with its
// first with certainty even when runs sharing the record overlap.
std::string second_block_text(const Assessment& assessment)
{
    // The checksum is taken over the very text `first_block_text` gives for this assessment, so a
    // reader that hashes the first block as stored can match it byte for byte.
    return second_block_text(assessment, CreditForm::checksum, checksum_text(block_checksum(first_block_text(assessment))));
}

}  // namespace aud
