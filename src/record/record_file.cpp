#include "record/record_file.h"

#include <cerrno>
#include <cstdio>

#include "interview/criteria.h"
#include "interview/severity.h"
#include "interview/specifiers.h"

namespace aud {
namespace {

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

void append_criterion_line(std::string& out, const Criterion& c, char answer)
{
    out += "\n ";
    out += std::to_string(c.number);
    if (c.kind == CriterionKind::statement) {
        out += ".\t";
        out += c.text.single_line();
        out += c.record_separator;
        out += "\t Answer:  ";
    } else {
        out += ". ";
        out += c.heading;
        out += " \n";
        out += "a.\t";
        out += c.item_a.single_line();
        out += c.record_item_ending;
        out += "b.\t";
        out += c.item_b.single_line();
        out += c.record_item_ending;
        out += c.record_answer_label;
    }
    out += answer;
    out += c.record_ending;
}

std::error_code last_error()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

}  // namespace

std::string assessment_block(const Assessment& assessment)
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
    if (auto band = band_for(assessment.score)) {
        out += band->text;
        out += "\n";
    }
    return out;
}

std::string specifier_block(const Assessment& assessment)
{
    std::string out = "\n\nADDITIONAL SPECIFIERS: \n\n";
    for (std::size_t i = 0; i < specifier_count; ++i) {
        const Specifier& specifier = specifier_table()[i];
        const char answer = assessment.specifier_answers[i];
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
    out += "\n\n\nThank you for completing the DSM V   (recorded by aud-screen)";
    return out;
}

RecordFile::RecordFile(std::filesystem::path path) : path_(std::move(path)) {}

std::error_code RecordFile::append_assessment_block(const Assessment& assessment) const
{
    return append(assessment_block(assessment));
}

std::error_code RecordFile::append_specifier_block(const Assessment& assessment) const
{
    return append(specifier_block(assessment));
}

// Unbuffered, so the whole block goes to the file in one write.
std::error_code RecordFile::append(const std::string& block) const
{
    errno = 0;
    std::FILE* file = std::fopen(path_.c_str(), "a");
    if (file == nullptr) {
        return last_error();
    }
    std::error_code error;
    if (std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
        error = last_error();
    } else if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
        error = last_error();
    }
    errno = 0;
    if (std::fclose(file) != 0 && !error) {
        error = last_error();
    }
    return error;
}

}  // namespace aud
