#include "interview/questionnaire.h"

#include <string>

#include "dsm5/criteria.h"
#include "interview/answers.h"

namespace aud {
namespace {

// Lines after the first are indented by `indent`; each line is followed by
// "\n" except the last, which is followed by `last_ending`.
void append_lines(std::string& out, const Wording& wording, std::string_view indent,
                  std::string_view last_ending)
{
    for (std::size_t i = 0; i < wording.line_count; ++i) {
        if (i > 0) {
            out += indent;
        }
        out += wording.console_lines[i];
        out += i + 1 < wording.line_count ? std::string_view("\n") : last_ending;
    }
}

std::string console_block(int number, const Statement& statement)
{
    std::string out = "\n " + std::to_string(number) + ".\t";
    append_lines(out, statement.text, "     ", statement.console_ending);
    return out;
}

std::string console_block(int number, const Group& group)
{
    constexpr std::string_view item_indent = "        ";
    std::string out = "\n " + std::to_string(number) + ". ";
    out += group.heading;
    out += " \n";
    out += "a.\t";
    append_lines(out, group.item_a, item_indent, group.console_item_a_ending);
    out += "b.\t";
    append_lines(out, group.item_b, item_indent, "\n\n");
    return out;
}

// The console block of one criterion, up to where its answer is read.
std::string console_block(const Criterion& criterion)
{
    return std::visit([&](const auto& kind) { return console_block(criterion.number, kind); }, criterion.kind);
}

}  // namespace

void ask_criteria(Assessment& assessment, ConsoleDialog& dialog)
{
    for (std::size_t i = 0; i < criterion_count; ++i) {
        dialog.write_text(console_block(criterion_table()[i]));
        if (i == 0) {
            // The screen never says how to answer.
            dialog.write_guidance_line("answer each criterion and specifier with y or n, then Enter");
        }
        const std::string question = "criterion " + std::to_string(criterion_table()[i].number);
        if (auto answer = read_checked_answer(question, assessment, dialog)) {
            assessment.answers[i] = *answer;
        }
    }
}

}  // namespace aud
