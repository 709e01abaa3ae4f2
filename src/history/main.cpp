// aud-screen-history: the clients of a record file, one client's course
// over time as a table and a chart, the screenings counted by period, or
// one screening as a page to print.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "history/chart.h"
#include "history/clients.h"
#include "history/columns.h"
#include "util/text.h"
#include "history/course.h"
#include "history/near_clients.h"
#include "history/report_page.h"
#include "history/svg.h"
#include "history/summary.h"
#include "history/summary_chart.h"
#include "history/summary_suppression.h"
#include "front/exit_status.h"
#include "front/operands.h"
#include "front/options.h"
#include "front/record_inputs.h"
#include "front/verify_front.h"
#include "record/report_reader.h"
#include "util/io.h"
#include "util/replacement_file.h"
#include "util/program.h"
#include "util/status.h"

namespace {

// The name passed with every line said through say, and printed in each of the five forms of the
// usage text.
constexpr std::string_view program = "aud-screen-history";

using aud::exit_all_sound;
using aud::exit_failed;
using aud::exit_not_all_sound;  // also: the client has no screening

// Messages about the records, the output and a result with nothing to show all go through here, so
// each carries the program's name. Usage errors go through aud::usage_error in main instead.
void say(const std::string& text)
{
    aud::say(program, text);
}

// main passes this to aud::help_or_version only for --help; for --version it passes nullptr. Each
// of the five %s takes program, whose data() points at a literal and so ends in a terminating
// zero.
void print_help()
{
    std::printf(
        "Usage: %s [FILE]...\n"
        "  or:  %s --client=LAST,FIRST,DOB [--chart=CHART.svg] [FILE]...\n"
        "  or:  %s --last=LAST --first=FIRST --born=DOB [--chart=CHART.svg] [FILE]...\n"
        "  or:  %s --summary=month|quarter|year [--format=table|csv]\n"
        "             [--suppress-below=N] [--chart=CHART.svg] [FILE]...\n"
        "  or:  %s --report=N [--client=LAST,FIRST,DOB]\n"
        "             [--paper=a4|letter] [-o PAGE.html] [FILE]\n"
        "List every client of an aud-screen record file once, with the number of\n"
        "screenings, the first and latest date, the latest score and severity and the\n"
        "change since the screening before; or list one client's screenings in time\n"
        "order, and draw them as an SVG chart; or count the screenings by month,\n"
        "quarter or year, and draw the counts as stacked bars; or write one screening\n"
        "as an HTML page to print and sign.\n"
        "\n"
        "FILE is etohdsmv.txt in the current folder when not given; - is standard input.\n"
        "Several FILEs (one per workstation) are read as one record, in the order given,\n"
        "each report's blocks paired within its own file; a client's table then names\n"
        "the FILE of each screening. A client is named by the words exactly as recorded,\n"
        "the same in every FILE.\n"
        "\n"
        "  -c, --client=LAST,FIRST,DOB  one client's screenings\n"
        "      --last=LAST, --first=FIRST, --born=DOB\n"
        "                               the same, for words holding a comma\n"
        "      --summary=PERIOD         screenings, clients, first-time clients, severities\n"
        "                               and unsound screenings by month, quarter or year\n"
        "      --format=FORMAT          the summary as a table (the default) or csv\n"
        "      --suppress-below=N       withhold the summary's counts from 1 to N-1 (shown\n"
        "                               as <N), and those that would reveal them (shown\n"
        "                               as *); N from 3 to 1000000, often 11\n"
        "      --chart=CHART.svg        also draw that client's course, or the summary,\n"
        "                               into CHART.svg\n"
        "      --report=N               an HTML page of report N of one FILE, numbered\n"
        "                               from 1 in file order as the export and a client's\n"
        "                               table number them; with a client, theirs only\n"
        "      --paper=PAPER            the page set for a4 or letter paper (without:\n"
        "                               the printer's)\n"
        "  -o, --output=PAGE.html       write the page to PAGE.html, not standard output\n"
        "      --help                   display this help and exit\n"
        "      --version                output version information and exit\n"
        "\n"
        "Exit status: 0 when every report read (with a client: every report of the\n"
        "client, and every byte of the file) was complete and without problems, 1 when\n"
        "anything was skipped, incomplete, uncertain or unsound (said on standard\n"
        "error) or the client has no screening, 2 for a usage error, a file that\n"
        "cannot be read or output that cannot be written.\n",
        program.data(), program.data(), program.data(), program.data(), program.data());
}

// parse_options fills these and refuses the combinations that don't go together. mode_of then
// picks one mode from them, in the order report, summary, client, list. files starts as the
// default record name and is handed to aud::record_operands together with the FILE operands.
struct Options {
    enum class Action { history, help, version };
    Action action = Action::history;
    std::optional<aud::ClientKey> client;
    std::optional<aud::PeriodLength> summary;
    bool csv = false;   // the summary as CSV
    std::uint64_t suppress_below = 0;  // 0: every count shown
    std::string chart;  // empty: none
    std::uint64_t report = 0;  // 0: no report page
    std::string output;        // the report page's file; empty: standard output
    std::optional<aud::Paper> paper;
    std::vector<std::string> files = {aud::record_file_name};
};

// The fields of LAST,FIRST,DOB; none unless there are exactly three.
std::optional<aud::ClientKey> client_fields(std::string_view text)
{
    // Splits at every comma and keeps empty fields, so "Doe,Jane,01/02/1980" gives three,
    // "Doe,Jane" gives two and "a,b,c," gives four. Words that hold a comma therefore need --last,
    // --first and --born.
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        // On the last field comma is npos, so comma - at is huge; substr clamps it to the end of
        // text, and the last field is the rest of the text.
        fields.emplace_back(text.substr(at, comma - at));
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 1;
    }
    if (fields.size() != 3) {
        return std::nullopt;
    }
    return aud::ClientKey{fields[0], fields[1], fields[2]};
}

// An option's value read as a whole number: digits only, within 64 bits.
std::optional<std::uint64_t> whole_number(std::string_view text)
{
    // from_chars takes no sign and no leading space, and it reports result_out_of_range beyond 64
    // bits. So "11" gives 11, while "+11", " 11", "11x" and "99999999999999999999" all give none.
    std::uint64_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end check refuses trailing characters such as "12 " that from_chars would stop before.
    // The empty check refuses "".
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// A usage error as its status, saying what was wrong with the arguments.
aud::Status parse_options(int argc, char** argv, Options& options)
{
    // Values from 256 up can't clash with the short option characters 'c' and 'o' that next_option
    // also returns.
    enum { help = 256, version, last, first, born, chart, summary, format, suppress_below, report, paper };
    // next_option returns the fourth member of an entry when that option is met. The table ends
    // with an all-null entry, as getopt_long needs.
    static const option long_options[] = {
        {"client", required_argument, nullptr, 'c'},
        {"last", required_argument, nullptr, last},
        {"first", required_argument, nullptr, first},
        {"born", required_argument, nullptr, born},
        {"chart", required_argument, nullptr, chart},
        {"summary", required_argument, nullptr, summary},
        {"format", required_argument, nullptr, format},
        {"suppress-below", required_argument, nullptr, suppress_below},
        {"report", required_argument, nullptr, report},
        {"paper", required_argument, nullptr, paper},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    // The three words may come in any order among the other options, so they are collected here
    // and only checked together after the loop.
    std::optional<std::string> last_name, first_name, date_of_birth;
    bool client_given = false;
    bool format_given = false;
    std::string error;
    // "c:o:" gives -c and -o a required value. On an unknown option or a missing value,
    // next_option leaves its message in error, and the default case returns it.
    for (int c; (c = aud::next_option(argc, argv, "c:o:", long_options, error)) != -1;) {
        switch (c) {
        case 'c':
            // A later --client replaces an earlier one.
            options.client = client_fields(optarg);
            if (!options.client) {
                return aud::Status::error("--client needs LAST,FIRST,DOB: three words separated by commas");
            }
            client_given = true;
            break;
        case last: last_name = optarg; break;
        case first: first_name = optarg; break;
        case born: date_of_birth = optarg; break;
        case chart:
            options.chart = optarg;
            if (options.chart.empty()) {
                return aud::Status::error("--chart needs a file name");
            }
            break;
        case summary:
            options.summary = aud::period_length(optarg);
            if (!options.summary) {
                return aud::Status::error("--summary needs month, quarter or year");
            }
            break;
        case format:
            // Only these exact words are taken: "CSV" or "Table" is refused.
            if (optarg != std::string_view("table") && optarg != std::string_view("csv")) {
                return aud::Status::error("--format needs table or csv");
            }
            format_given = true;
            options.csv = optarg == std::string_view("csv");
            break;
        case suppress_below: {
            const std::optional<std::uint64_t> below = whole_number(optarg);
            // The bound N must lie within aud's fewest_below and most_below; the message names
            // both bounds.
            if (!below || *below < aud::fewest_below || *below > aud::most_below) {
                return aud::Status::error("--suppress-below needs a whole number from " +
                                          std::to_string(aud::fewest_below) + " to " + std::to_string(aud::most_below));
            }
            options.suppress_below = *below;
            break;
        }
        case report: {
            const std::optional<std::uint64_t> number = whole_number(optarg);
            // 0 is refused because 0 in Options::report means no report page at all.
            if (!number || *number == 0) {
                return aud::Status::error("--report needs a report's number: a whole number from 1");
            }
            options.report = *number;
            break;
        }
        case paper:
            if (optarg != std::string_view("a4") && optarg != std::string_view("letter")) {
                return aud::Status::error("--paper needs a4 or letter");
            }
            options.paper = optarg == std::string_view("a4") ? aud::Paper::a4 : aud::Paper::letter;
            break;
        case 'o':
            options.output = optarg;
            if (options.output.empty()) {
                return aud::Status::error("--output needs a file name");
            }
            break;
        // --help and --version end parsing at once. Arguments after them are not read, even bad
        // ones, and none of the combination checks below runs.
        case help:
            options.action = Options::Action::help;
            return {};
        case version:
            options.action = Options::Action::version;
            return {};
        default:
            return aud::Status::error(error);
        }
    }
    // named counts the split client options. Example: --last=Doe --first=Jane gives 2, which is
    // refused below.
    const int named = (last_name ? 1 : 0) + (first_name ? 1 : 0) + (date_of_birth ? 1 : 0);
    if (named > 0 && client_given) {
        return aud::Status::error("give either --client or --last, --first and --born, not both");
    }
    if (named > 0 && named < 3) {
        return aud::Status::error("--last, --first and --born go together");
    }
    if (named == 3) {
        options.client = aud::ClientKey{*last_name, *first_name, *date_of_birth};
    }
    // From here each option is tied to the mode it serves. Report and summary exclude each other,
    // as do summary and client. --format and --suppress-below need --summary, and --output and
    // --paper need --report. --chart needs a client or a summary and refuses --report.
    if (options.summary && options.client) {
        return aud::Status::error("give either a client or --summary, not both");
    }
    if (format_given && !options.summary) {
        return aud::Status::error("--format goes with --summary");
    }
    if (options.suppress_below > 0 && !options.summary) {
        return aud::Status::error("--suppress-below goes with --summary");
    }
    if (options.report > 0 && options.summary) {
        return aud::Status::error("give either --report or --summary, not both");
    }
    if (options.report > 0 && !options.chart.empty()) {
        return aud::Status::error("--chart does not go with --report");
    }
    if (!options.output.empty() && options.report == 0) {
        return aud::Status::error("--output goes with --report");
    }
    if (options.paper && options.report == 0) {
        return aud::Status::error("--paper goes with --report");
    }
    if (!options.chart.empty() && !options.client && !options.summary) {
        return aud::Status::error("--chart needs a client (--client, or --last, --first and --born) or --summary");
    }
    // The operands come after every option check, so a usage error in the options is reported
    // before any FILE name is looked at.
    if (const aud::Status operands = aud::record_operands(argc, argv, options.files); !operands.ok()) {
        return operands;
    }
    // Report numbers start again from 1 in each file, so with two files one number could name two
    // reports.
    if (options.report > 0 && options.files.size() > 1) {
        return aud::Status::error("--report reads one FILE: report numbers start again in each");
    }
    return {};
}

// full_write gives the count of bytes it wrote. Any shorter count is turned into a status from
// errno as left by the failing write.
aud::Status write_all(int fd, const std::string& text)
{
    const std::size_t written = aud::full_write(fd, text.data(), text.size());
    return written == text.size() ? aud::Status() : aud::Status::from_errno(errno);
}

// A chart or a page written whole or not at all.
aud::Status write_file(const std::string& target, const std::string& text)
{
    // Each step runs only when the one before succeeded, and the first failure's status is
    // returned. commit is the last step, reached only after every byte was written.
    aud::ReplacementFile file;
    aud::Status status = file.open(target);
    if (status.ok()) {
        status = write_all(file.fd(), text);
    }
    if (status.ok()) {
        status = file.commit();
    }
    return status;
}

// What a mode makes of the reports read: the text for standard output and
// the chart, or, when there is nothing to show, the line said instead.
struct Output {
    std::string text{};
    std::string chart{};  // when one was asked for
    // When set, main says this line and exits with nothing_status, writing neither the text nor
    // the chart.
    std::optional<std::string> nothing_to_show{};
    // Defaults to not all sound, as for a client with no screening. ReportMode sets exit_failed
    // for a report that is missing or belongs to someone else.
    int nothing_status = exit_not_all_sound;  // the exit status when there is nothing to show
    // main says these only after the text and chart are written, and any of them makes the exit
    // status not all sound.
    std::vector<std::string> not_protected{};  // lines said after it: the result is not a success
};

// Each way of running the program is a mode: it takes the reports one by one
// (saying whether the lines about a report's problems are for it), then
// makes its output.

// Every client once.
struct ClientListMode {
    aud::ClientList list;

    // Every report counts, so every report's problems are said. file lets the list name the file
    // of each screening.
    bool add(const aud::Report& report, std::size_t file)
    {
        list.add(report, file);
        return true;
    }
    Output output(const aud::RecordInputs&) const { return {.text = aud::client_list_text(list)}; }
};

// One client's screenings; only the lines about them count.
struct ClientMode {
    aud::ClientKey client;
    bool chart = false;
    std::vector<aud::CourseEntry> course{};
    // Must be declared after client, because its initializer reads client. Swapping the two would
    // hand NearClients an unconstructed key.
    aud::NearClients near{client};  // who else the client might be, while none is found

    // Matches on the client's words exactly as recorded. A report of anyone else returns false, so
    // its problems are neither said nor counted against the exit status.
    bool add(const aud::Report& report, std::size_t file)
    {
        if (aud::words_of(report.assessment.client) == client.words()) {
            course.push_back(aud::course_entry(report, file));
            return true;
        }
        // Near clients are gathered only until the first match. After that the question is never
        // asked, so there is no need to keep them.
        if (course.empty()) {
            near.add(aud::client_of(report));
        }
        return false;
    }
    Output output(const aud::RecordInputs& records)
    {
        // The message then reads like "no screening of X in a.txt, b.txt; did you mean ...?". The
        // question part is left out when no client was near.
        if (course.empty()) {
            const std::string question = near.question();
            std::string read;  // the records' names
            for (const std::string& name : records.names()) {
                read += (read.empty() ? "" : ", ") + name;
            }
            return {.nothing_to_show = "no screening of " + aud::shown_client(client) + " in " + read +
                                       (question.empty() ? "" : "; " + question)};
        }
        // Files are read in the order given and reports in file order, which need not be date
        // order, so the course is sorted before it is shown.
        aud::put_in_time_order(course);
        return {.text = aud::course_text(course, records.names()),
                .chart = chart ? aud::chart_svg(client, course) : std::string()};
    }
};

// The screenings counted by period.
struct SummaryMode {
    aud::PeriodLength length;
    bool csv = false;
    bool chart = false;
    std::uint64_t suppress_below = 0;  // 0: every count shown
    // Declared after length because it is built from it.
    aud::PeriodSummary summary{length};

    // Every report counts toward the summary, so every report's problems are said.
    bool add(const aud::Report& report, std::size_t)
    {
        summary.add(report);
        return true;
    }
    Output output(const aud::RecordInputs&) const
    {
        // The table and its marks are made once, so the text or CSV and the chart withhold the
        // same counts.
        const aud::SummaryTable table = summary.table();
        // With suppress_below 0 the marks are empty and every count is shown.
        const aud::CountMarks marks =
            suppress_below > 0 ? aud::suppress_small_counts(table, suppress_below) : aud::CountMarks{};
        std::vector<std::string> not_protected;
        // Each sum that withholding can't hide becomes a line said after the output. That line
        // makes the exit status not all sound even when every report was sound.
        for (const std::string& sum : marks.still_known) {
            not_protected.push_back("the summary's " + sum + " can still be worked out from its withheld counts: " +
                                    longer_period());
        }
        return {.text = csv ? aud::summary_csv(table, marks) : aud::summary_text(table, marks),
                .chart = chart ? aud::summary_chart_svg(table, length, marks) : std::string(),
                .not_protected = std::move(not_protected)};
    }
    std::string longer_period() const
    {
        // A month count points to quarter or year, and a quarter count to year. A year count has
        // nothing longer to offer.
        switch (length) {
        case aud::PeriodLength::month: return "count by a longer period (--summary=quarter or year)";
        case aud::PeriodLength::quarter: return "count by a longer period (--summary=year)";
        case aud::PeriodLength::year: break;
        }
        return "no longer period hides it";
    }
};

// One report as a page to print; only the lines about it count.
struct ReportMode {
    std::uint64_t number;
    std::optional<aud::ClientKey> client;  // whose it must be
    std::string record;                     // the file named, for its seal; "-": standard input
    aud::Paper paper = aud::Paper::printers;
    std::optional<aud::Report> report{};
    std::uint64_t reports = 0;  // read in all

    // Every report read updates reports, so at the end it holds the number of the last report
    // read, for the "holds N reports" line. Only the report numbered `number` counts, so only its
    // problems are said.
    bool add(const aud::Report& report_read, std::size_t)
    {
        reports = report_read.number;
        if (report_read.number != number) {
            return false;
        }
        report = report_read;
        return true;
    }
    Output output(const aud::RecordInputs& records) const
    {
        // parse_options has allowed just one FILE with --report, so the first record is the only
        // one.
        const std::string& name = records[0].name();
        // No report with that number is a failure of the run (exit_failed), not merely an unsound
        // result.
        if (!report) {
            return {.nothing_to_show = name + " holds " + aud::counted(reports, "report") + ": there is no report " +
                                       std::to_string(number),
                    .nothing_status = exit_failed};
        }
        // The client is checked only after the report is found. A number that names another
        // client's report is refused, not printed.
        if (client && aud::words_of(report->assessment.client) != client->words()) {
            return {.nothing_to_show = "report " + std::to_string(number) + " of " + name + " is a screening of " +
                                       aud::shown_client(aud::client_of(*report)) + ", not of " +
                                       aud::shown_client(*client),
                    .nothing_status = exit_failed};
        }
        aud::ReportPlace place{.record = name};
        std::vector<std::string> not_protected;
        // A record that is no regular file (standard input, a pipe, a
        // device) has no seal: the seal is made for a file only.
        if (std::error_code error; record != "-" && std::filesystem::is_regular_file(record, error)) {
            // Starts as changed and is overwritten by seal_of_report when it succeeds. If the
            // check itself fails, no page is made and the run fails.
            aud::ReportSeal seal = aud::ReportSeal::changed;
            if (const aud::Status checked = aud::seal_of_report(record, number, seal); !checked.ok()) {
                return {.nothing_to_show = checked.message(), .nothing_status = exit_failed};
            }
            // as_sealed and not_sealed map to their own states, and every other seal maps to
            // changed.
            place.seal = seal == aud::ReportSeal::as_sealed    ? aud::SealState::verified
                         : seal == aud::ReportSeal::not_sealed ? aud::SealState::not_sealed
                                                               : aud::SealState::changed;
            // The page is still written, but a changed seal is said afterwards and the exit status
            // is not all sound.
            if (place.seal == aud::SealState::changed) {
                not_protected.push_back(name + ": report " + std::to_string(number) +
                                        ": the record is not as sealed there (aud-screen-export --verify names how)");
            }
        }
        // The clock's date goes on the page as its printing date and is also passed on for the
        // problem lines.
        return {.text = aud::report_page(*report, place, aud::read_clock_date(), paper), .not_protected = std::move(not_protected)};
    }
};

using Mode = std::variant<ClientListMode, ClientMode, SummaryMode, ReportMode>;

Mode mode_of(const Options& options)
{
    const bool chart = !options.chart.empty();
    // The order here is report, summary, client, list. parse_options has refused report with
    // summary and summary with client, so only report and client can meet, and then the client
    // only checks the report's owner.
    if (options.report > 0) {
        return ReportMode{.number = options.report,
                          .client = options.client,
                          .record = options.files.front(),
                          .paper = options.paper.value_or(aud::Paper::printers)};
    }
    if (options.summary) {
        return SummaryMode{
            .length = *options.summary, .csv = options.csv, .chart = chart, .suppress_below = options.suppress_below};
    }
    if (options.client) {
        return ClientMode{.client = *options.client, .chart = chart};
    }
    return ClientListMode{};
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const aud::Status parsed = parse_options(argc, argv, options); !parsed.ok()) {
        // Every usage error exits here before any file is opened.
        return aud::usage_error(program, parsed.message());
    }
    if (options.action == Options::Action::help || options.action == Options::Action::version) {
        // Help and version are handled before any file is opened, so they work even where the
        // record file is missing.
        return aud::help_or_version(program, options.action == Options::Action::help ? print_help : nullptr);
    }
    aud::RecordInputs records;
    // All files are opened, and both output paths checked, before any report is read. A refusal
    // then stops the run before anything is said about reports or written.
    aud::Status opened = records.open(options.files);
    if (opened.ok() && !options.chart.empty()) {
        opened = records.check_output(options.chart);
    }
    if (opened.ok() && !options.output.empty()) {
        opened = records.check_output(options.output);
    }
    if (!opened.ok()) {
        say(opened.message());
        return exit_failed;
    }

    Mode mode = mode_of(options);
    bool all_sound = true;
    // Each record is read on its own, one after another. Lines about skipped
    // bytes are always said, for they may have held any report; a report's
    // lines, which come right after it, when its mode says they count.
    for (std::size_t file = 0; file < records.size(); ++file) {
        const std::string& shown_name = records[file].name();
        aud::ReportReader reader(records[file].snapshot());
        bool last_report_counts = false;  // a report's problems follow it
        aud::ClientKey last_client;       // its client, named in its lines
        // A report's problems come as events right after it, so last_report_counts, set by the
        // mode's add, decides whether they are said.
        while (aud::ReportEvent* const event = reader.next()) {
            if (auto* report = std::get_if<aud::Report>(event)) {
                // std::visit calls the add of whichever mode mode_of chose.
                last_report_counts = std::visit([&](auto& m) { return m.add(*report, file); }, mode);
                aud::ClientDetails& c = report->assessment.client;
                // The words are moved out only after add has run, because add still reads them,
                // for instance to copy them into a course entry. last_client keeps them for the
                // problem lines that follow.
                last_client = {std::move(c.last_name), std::move(c.first_name), std::move(c.date_of_birth)};
                continue;
            }
            // Skipped bytes are always said and always make the run not all sound, whatever the
            // mode.
            if (const auto* skipped = std::get_if<aud::SkippedBytes>(event)) {
                say(shown_name + ": " + aud::skipped_line(*skipped));
                all_sound = false;
            } else if (last_report_counts) {
                // Any event that is neither a report nor skipped bytes is taken here as a
                // ReportProblem.
                const auto& problem = std::get<aud::ReportProblem>(*event);
                say(shown_name + ": report " + std::to_string(problem.report) + " of " + aud::shown_client(last_client) +
                    ": " + problem.text);
                all_sound = false;
            }
        }
        // A read error ends the run with exit_failed before later files are read and before
        // anything is written.
        if (!reader.status().ok()) {
            say(reader.status().within(shown_name).message());
            return exit_failed;
        }
    }

    // The output is made only after every file has been read.
    const Output output = std::visit([&](auto& m) { return m.output(records); }, mode);
    // With nothing to show, neither the text nor the chart is written.
    if (output.nothing_to_show) {
        say(*output.nothing_to_show);
        return output.nothing_status;
    }
    // With --output the page goes to its file whole or not at all; otherwise the text goes to
    // standard output.
    if (!options.output.empty()) {
        if (const aud::Status written = write_file(options.output, output.text); !written.ok()) {
            say(written.within(options.output).message());
            return exit_failed;
        }
    } else if (const aud::Status written = write_all(STDOUT_FILENO, output.text); !written.ok()) {
        say(written.within("cannot write to standard output").message());
        return exit_failed;
    }
    // The chart is written after the text, so a failure here leaves the text already written.
    if (!options.chart.empty()) {
        if (const aud::Status written = write_file(options.chart, output.chart); !written.ok()) {
            say(written.within(options.chart).message());
            return exit_failed;
        }
    }
    for (const std::string& line : output.not_protected) {
        say(line);
    }
    // 0 only when no bytes were skipped, no counted report had a problem and no output line said
    // the result is not protected.
    return all_sound && output.not_protected.empty() ? exit_all_sound : exit_not_all_sound;
}
