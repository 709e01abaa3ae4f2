#include "interview/session.h"

#include <string>

#include "interview/diagnosis.h"
#include "interview/questionnaire.h"
#include "interview/specifier_questions.h"
#include "record/screening_checks.h"

namespace aud {
namespace {

// False when input ended before a word.
bool read_word_into(std::string& target, ConsoleDialog& dialog)
{
    if (auto word = dialog.read_word()) {
        target = std::move(*word);
        return true;
    }
    return false;
}

// True when the block was written; otherwise says why. A block written but
// not sealed is said too, and leaves `sealed` false; damage the seal went on
// past is said by the run that found it.
bool report_append(const Status& appended, const SealOutcome& seal, bool& sealed, const RecordFile& record,
                   ConsoleDialog& dialog)
{
    if (!seal.stepped_over.empty()) {
        dialog.write_error_line(seal.stepped_over);
    }
    if (!seal.written.ok()) {
        dialog.write_error_line("cannot write seal file " + seal.written.message() +
                                "; the block stays recorded in " + record.path().string() + ", unsealed");
        sealed = false;
    }
    if (appended.ok()) {
        return true;
    }
    dialog.write_error_line(appended.within("cannot write record file " + record.path().string()).message());
    return false;
}

// A second block without its first would read as the specifiers of whichever
// report came before it in the file.
Status append_second_block_after(bool first_block_written, const RecordFile& record,
                                 const Assessment& assessment, SealOutcome& seal)
{
    seal = SealOutcome();
    if (!first_block_written) {
        return Status::error("the first block of this report was not written");
    }
    return record.append_specifier_block(assessment, seal);
}

// Says each of `found` on the error stream and keeps it.
void say_findings(const Findings& found, Assessment& assessment, CalendarDate clock_today, ConsoleDialog& dialog)
{
    found.for_each([&](Finding finding) { dialog.write_error_line(finding_line(finding, assessment, clock_today)); });
    assessment.findings.add(found);
}

}  // namespace

void ask_client_details(Assessment& assessment, ConsoleDialog& dialog, CalendarDate clock_today)
{
    ClientDetails& client = assessment.client;
    dialog.write_text("The following questions  derive from the DSM V");
    dialog.write_text(" \n Please enter TODAYS DATE  DD/MM/YYYY \n");
    // A date never typed because input ended is said as such, not as a date.
    if (read_word_into(client.today, dialog)) {
        say_findings(screening_date_findings(client.today, clock_today), assessment, clock_today, dialog);
    }
    dialog.write_text("please enter client FIRST NAME \n");
    read_word_into(client.first_name, dialog);
    dialog.write_text("please enter client LAST NAME \n");
    read_word_into(client.last_name, dialog);
    dialog.write_text("\n Please enter the clients Date Of Birth DD/MM/YYYY \n");
    if (read_word_into(client.date_of_birth, dialog)) {
        say_findings(date_of_birth_findings(client.date_of_birth, client.today), assessment, clock_today, dialog);
    }
}

// The line break that ended the last answer is still unread, so one more
// Enter ends the run.
void wait_for_exit(ConsoleDialog& dialog)
{
    dialog.write_text("\n\n\nPlease press ENTER twice to exit...\n\n");
    dialog.discard_input(2);
}

int run_assessment(std::istream& in, std::ostream& out, std::ostream& errors,
                   const std::filesystem::path& record_path, const SessionSetting& setting)
{
    ConsoleDialog dialog(in, out, errors, setting.guidance, setting.session_ending, setting.line_end_before_errors);
    const RecordFile record(record_path, RecordFile::default_lock_patience, setting.give_up_waiting_for_lock);
    Assessment assessment;

    ask_client_details(assessment, dialog, setting.clock());
    // A report without a name is no screening of anyone, and would stay in
    // the record for good: a run that ended this early leaves none.
    const bool to_record = !assessment.client.first_name.empty();
    ask_criteria(assessment, dialog);
    score_answers(assessment, dialog);
    show_diagnosis(assessment, dialog);
    SealOutcome seal;
    bool sealed = true;
    bool recorded = true;
    if (to_record) {
        const Status first_block = record.append_assessment_block(assessment, seal);
        const bool first_block_written = report_append(first_block, seal, sealed, record, dialog);
        ask_specifiers(assessment, dialog);
        const Status second_block = append_second_block_after(first_block_written, record, assessment, seal);
        recorded = report_append(second_block, seal, sealed, record, dialog) && first_block_written && sealed;
    } else {
        ask_specifiers(assessment, dialog);
    }
    const bool input_complete = !dialog.read_failed();
    wait_for_exit(dialog);

    out.flush();
    const bool console_written = !dialog.output_failed();
    if (!console_written) {
        dialog.write_error_line("cannot write to standard output: the console output was lost");
    }
    if (!input_complete) {
        const Status input = setting.input_status();
        dialog.write_error_line(input.ok() ? "input ended before the assessment was complete" : input.message());
    }
    if (!to_record) {
        // The closing verdicts speak of what the record keeps: here it keeps nothing.
        dialog.write_error_line("nothing was recorded");
        return console_written ? exit_input_incomplete : exit_output_lost;
    }
    // Last, so that they are what stays on screen: the earlier lines may
    // have scrolled away, and status 3 shows on no terminal.
    assessment.findings.for_each([&](Finding finding) { dialog.write_error_line(finding_verdict(finding)); });
    if (const int uncounted = assessment.uncounted_answers; uncounted > 0) {
        dialog.write_error_line(std::to_string(uncounted) + (uncounted == 1 ? " answer" : " answers") +
                                " did not count, so the score and diagnosis are not valid: screen the client again");
    }

    if (!recorded || !console_written) {
        return exit_output_lost;
    }
    if (!input_complete) {
        return exit_input_incomplete;
    }
    return assessment.uncounted_answers > 0 || assessment.findings.any() ? exit_answer_not_counted : exit_ok;
}

}  // namespace aud
