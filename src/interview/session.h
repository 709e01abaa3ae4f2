#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>

#include "dsm5/assessment.h"
#include "interview/console_dialog.h"
#include "record/calendar_date.h"
#include "record/record_file.h"
#include "util/status.h"

namespace aud {

enum ExitStatus : int {
    exit_ok = 0,
    exit_output_lost = 1,        // a record block or the console output could not be written
    exit_input_incomplete = 2,   // input ended before every answer was read
    exit_answer_not_counted = 3, // an answer or a date does not count
};

// Why input ended, asked once the reads are over: not ok when it was cut
// off (a read error, a signal) rather than simply used up.
using InputStatus = std::function<Status()>;

// What a run learns from the program around it. By default input that ends
// was simply used up, no guidance is given, no signal ends the session, and a
// lock held by another program is waited for as long as the record file's
// patience lasts.
struct SessionSetting {
    InputStatus input_status = [] { return Status(); };
    // A person types at a terminal and reads the error stream there.
    ConsoleDialog::Guidance guidance = ConsoleDialog::Guidance::off;
    // True once a session-ending signal has arrived: the dialogue ends there.
    ConsoleDialog::SessionEnding session_ending = [] { return false; };
    // Whether the error lines after a session-ending signal need a line end
    // first; by default they never do.
    ConsoleDialog::LineEndBeforeErrors line_end_before_errors = [](bool) { return false; };
    // Asked while a record block waits for another program's lock: true
    // gives the block up.
    RecordFile::GiveUpWaiting give_up_waiting_for_lock = [] { return false; };
    // Today's date, which the screening date typed may not pass by more than a day.
    std::function<CalendarDate()> clock = read_clock_date;
};

// One whole run: intake, criteria, diagnosis, first record block,
// specifiers, second record block, closing pause. Problems are reported on
// `errors`, one line each; the dialogue itself carries on unchanged, also
// when input ends, until a session-ending signal ends it: then nothing more
// of it is shown, and the blocks are written with what was read. A run that
// ended before the client's first name was read records nothing, and its
// last line says so. An odd answer, a date that cannot be right, a 'y' where
// no question was asked: each is said under its question, and again in the
// closing lines, one per kind; when an answer did not count, the last line
// says the screening is not valid.
int run_assessment(std::istream& in, std::ostream& out, std::ostream& errors,
                   const std::filesystem::path& record_path, const SessionSetting& setting = {});

// Reads the four words; a date that cannot be right, by `clock_today`, is
// said under its question and kept in `assessment.findings`.
void ask_client_details(Assessment& assessment, ConsoleDialog& dialog, CalendarDate clock_today);
void wait_for_exit(ConsoleDialog& dialog);

}  // namespace aud
