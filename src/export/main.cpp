// aud-screen-export: the reports of a record file as CSV, JSON Lines or FHIR.
#include <cerrno>
#include <csignal>
#include <optional>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/deidentify.h"
#include "export/fhir.h"
#include "export/formats.h"
#include "export/key_file.h"
#include "export/output.h"
#include "front/exit_status.h"
#include "front/operands.h"
#include "front/options.h"
#include "front/record_inputs.h"
#include "front/verify_front.h"
#include "record/report_reader.h"
#include "util/program.h"
#include "util/status.h"

namespace {

// The name that every message and every usage line begins with; as a view of a whole literal, its
// data() ends in '\0', as printf's %s needs.
constexpr std::string_view program = "aud-screen-export";

using aud::exit_all_sound;
using aud::exit_failed;
using aud::exit_not_all_sound;

// Each diagnostic of this program goes through here, prefixed with its name by aud::say.
void say(const std::string& text)
{
    aud::say(program, text);
}

void print_help()
{
    // Five %s, each filled with the same program name, one per usage line.
    std::printf(
        "Usage: %s [--format=csv|jsonl|fhir] [--fhir-base=URL] [--output=OUTPUT] [FILE]...\n"
        "  or:  %s --fhir-questionnaire [--fhir-base=URL] [--output=OUTPUT]\n"
        "  or:  %s --verify[=VALUE] [FILE]\n"
        "  or:  %s --deidentify=KEYFILE [--shift-dates] [OPTION]... [FILE]...\n"
        "  or:  %s --make-key=KEYFILE\n"
        "Write each report of an aud-screen record file as one row: CSV with a\n"
        "header row (the default), JSON Lines, or one FHIR R4 transaction Bundle\n"
        "per line.\n"
        "\n"
        "FILE is etohdsmv.txt in the current folder when not given; - is standard input.\n"
        "Several FILEs (one per workstation) are read in the order given, each report's\n"
        "blocks paired within its own file; CSV and JSON Lines then end each row with\n"
        "a column \"file\" naming the FILE it came from.\n"
        "\n"
        "  -f, --format=FORMAT  csv, jsonl or fhir\n"
        "  -o, --output=OUTPUT  write to OUTPUT, whole or not at all, instead of\n"
        "                         standard output; a new OUTPUT is private (0600)\n"
        "      --fhir-questionnaire  write the FHIR R4 Questionnaire the Bundles\n"
        "                       answer, and exit\n"
        "      --fhir-base=URL  the canonical base of the Questionnaire, the code\n"
        "                       system and the identifier systems (default\n"
        "                       https://aud-screen.example.org/fhir; a clinic sets\n"
        "                       its own once, and keeps it)\n"
        "      --verify[=VALUE]  check FILE against its seal, FILE.seal: say each\n"
        "                       report that changed since it was sealed, and print\n"
        "                       the last chain value; with VALUE, a chain value\n"
        "                       kept earlier, check that FILE still leads to it\n"
        "      --deidentify=KEYFILE  rows that name no one: each client as a\n"
        "                       pseudonym keyed by KEYFILE, the year of the\n"
        "                       screening and the age, no names, dates, offsets\n"
        "                       or file names (not with fhir)\n"
        "      --shift-dates    with --deidentify: also the screening date, moved\n"
        "                       back by 0 to 364 days, the same for each client\n"
        "      --make-key=KEYFILE  write a new secret key to KEYFILE (0600), never\n"
        "                       over an existing file, and exit; keep it apart\n"
        "                       from the exported data\n"
        "      --help           display this help and exit\n"
        "      --version        output version information and exit\n"
        "\n"
        "In CSV, a field that begins with =, +, - or @ gets a ' in front, so that\n"
        "a spreadsheet shows it as text; JSON Lines keeps every word as it is.\n"
        "\n"
        "Exit status: 0 when every byte of the file belongs to a complete report\n"
        "without problems, 1 when anything was skipped, incomplete, uncertain or\n"
        "unsound, a date left out of a Bundle or a report without names given no\n"
        "Bundle (said on standard error; every other readable report is still\n"
        "written),\n"
        "2 for a usage error, a file that cannot be read or output that cannot be\n"
        "written (OUTPUT is then left as it was). With --verify: 0 when FILE is\n"
        "as sealed, 1 when anything differs, 2 when a file cannot be read.\n",
        program.data(), program.data(), program.data(), program.data(), program.data());
}

// What the command line asks for, filled by parse_options and read by main; left untouched, it is
// a CSV export of the default record file to standard output, without deidentifying.
struct Options {
    enum class Action { export_record, fhir_questionnaire, verify, make_key, help, version };
    Action action = Action::export_record;
    aud::ExportFormat format = aud::ExportFormat::csv;
    std::vector<std::string> files = {aud::record_file_name};
    std::string output;  // empty: standard output
    std::string fhir_base = std::string(aud::fhir_default_base);
    std::string kept_chain;  // --verify=VALUE
    std::string key_file;    // --deidentify=KEYFILE or --make-key=KEYFILE
    bool deidentify = false;
    bool shift_dates = false;
    // Set by any --format, even --format=csv, so that --make-key and --verify can refuse a format
    // that merely equals the default.
    bool format_given = false;
};

// A usage error as its status, saying what was wrong with the arguments.
aud::Status parse_options(int argc, char** argv, Options& options)
{
    // Codes for the long-only options start at 256, past every char value, so none can equal the
    // short options 'f' and 'o'; the table is getopt_long's struct option, and optarg and optind
    // are its globals.
    enum { help = 256, version, fhir_questionnaire, fhir_base, verify, deidentify, shift_dates, make_key };
    static const option long_options[] = {
        {"format", required_argument, nullptr, 'f'},
        {"fhir-questionnaire", no_argument, nullptr, fhir_questionnaire},
        {"fhir-base", required_argument, nullptr, fhir_base},
        {"output", required_argument, nullptr, 'o'},
        {"verify", optional_argument, nullptr, verify},
        {"deidentify", required_argument, nullptr, deidentify},
        {"shift-dates", no_argument, nullptr, shift_dates},
        {"make-key", required_argument, nullptr, make_key},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    std::string error;
    // Options are taken until next_option returns -1; any code that no case names ends parsing
    // with the message next_option left in error.
    for (int c; (c = aud::next_option(argc, argv, "f:o:", long_options, error)) != -1;) {
        switch (c) {
        // A later --format replaces an earlier one; an unknown word fails at once.
        case 'f':
            options.format_given = true;
            if (std::string_view(optarg) == "csv") {
                options.format = aud::ExportFormat::csv;
            } else if (std::string_view(optarg) == "jsonl") {
                options.format = aud::ExportFormat::jsonl;
            } else if (std::string_view(optarg) == "fhir") {
                options.format = aud::ExportFormat::fhir;
            } else {
                return aud::Status::error("unknown format '" + std::string(optarg) + "' (csv, jsonl or fhir)");
            }
            break;
        case fhir_questionnaire:
            options.action = Options::Action::fhir_questionnaire;
            break;
        case fhir_base:
            // A base that fhir_base_fits refuses ends parsing with its message.
            if (const aud::Status fits = aud::fhir_base_fits(optarg); !fits.ok()) {
                return fits;
            }
            options.fhir_base = optarg;
            break;
        // As an optional argument, bare --verify leaves optarg null and kept_chain empty, meaning
        // no kept value; only the form --verify= yields an empty string, which is refused.
        case verify:
            options.action = Options::Action::verify;
            options.kept_chain = optarg != nullptr ? optarg : "";
            if (optarg != nullptr && *optarg == '\0') {
                return aud::Status::error("--verify= needs a chain value");
            }
            break;
        case deidentify:
        // Both need a non-empty key file name, and the last one given names it; deidentify stays
        // set once any --deidentify is seen. So --deidentify=a --make-key=b leaves key_file b,
        // deidentify true and action make_key, which the checks below refuse.
        case make_key:
            if (*optarg == '\0') {
                return aud::Status::error("the key file name is empty");
            }
            options.key_file = optarg;
            options.deidentify = options.deidentify || c == deidentify;
            if (c == make_key) {
                options.action = Options::Action::make_key;
            }
            break;
        case shift_dates:
            options.shift_dates = true;
            break;
        case 'o':
            if (*optarg == '\0') {
                return aud::Status::error("the output file name is empty");
            }
            options.output = optarg;
            break;
        // Help and version return at once: arguments after them, even invalid ones, are never
        // looked at, and none of the checks below apply.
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
    // argc > optind means operands remain after the options. The checks run in this order, and the
    // first that fails is the one reported.
    if (options.action == Options::Action::make_key &&
        (argc > optind || options.deidentify || options.shift_dates || options.format_given || !options.output.empty())) {
        return aud::Status::error("--make-key writes the key alone: it takes no other option and no FILE");
    }
    if (options.deidentify && options.action != Options::Action::export_record) {
        return aud::Status::error("--deidentify is an export of the record: not with --verify or --fhir-questionnaire");
    }
    if (options.deidentify && options.format == aud::ExportFormat::fhir) {
        return aud::Status::error("--deidentify writes CSV or JSON Lines: a FHIR Bundle names its client");
    }
    if (options.shift_dates && !options.deidentify) {
        return aud::Status::error("--shift-dates goes with --deidentify");
    }
    // Checked on the raw operand count, before record_operands sees the operands.
    if (options.action == Options::Action::fhir_questionnaire && argc > optind) {
        return aud::Status::error("--fhir-questionnaire reads no FILE");
    }
    // The operands go to options.files; a failure here is a usage error like the others.
    if (const aud::Status operands = aud::record_operands(argc, argv, options.files); !operands.ok()) {
        return operands;
    }
    if (options.action == Options::Action::verify && options.files.size() > 1) {
        return aud::Status::error("--verify checks one FILE against its seal");
    }
    if (options.action == Options::Action::verify && (options.format_given || !options.output.empty())) {
        return aud::Status::error("--verify writes no export: it takes no --format or --output");
    }
    // "-" names standard input; the seal is read beside the file itself.
    if (options.action == Options::Action::verify && options.files.front() == "-") {
        return aud::Status::error("--verify needs the record file itself, beside its seal, not standard input");
    }
    return {};
}

// Our FHIR Questionnaire, to standard output or whole into `output`.
int write_questionnaire(const std::string& output_name, const std::string& base)
{
    // Ignored here as in main, so that exceeding a file-size limit shows as a failed write,
    // reported with exit_failed.
    std::signal(SIGXFSZ, SIG_IGN);
    aud::Output output;
    aud::Status written;
    // An empty name writes to standard output; otherwise the replacement file is opened first.
    if (!output_name.empty()) {
        written = output.open_file(output_name);
    }
    std::string questionnaire = aud::fhir_questionnaire(base);
    // Each step runs only while the ones before it succeeded, so the first failure is the one
    // said; on failure the Output's destructor abandons the replacement, leaving the named file as
    // it was.
    if (written.ok()) {
        written = output.write(questionnaire);
    }
    if (written.ok()) {
        written = output.finish();
    }
    if (!written.ok()) {
        say(written.message());
        return exit_failed;
    }
    return exit_all_sound;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const aud::Status parsed = parse_options(argc, argv, options); !parsed.ok()) {
        // Any parse error is handed to usage_error with its message.
        return aud::usage_error(program, parsed.message());
    }
    // Every action but export returns from this switch; only export_record goes on below.
    switch (options.action) {
    case Options::Action::help:
        return aud::help_or_version(program, print_help);
    case Options::Action::version:
        // The same call as for help, with no help text to print.
        return aud::help_or_version(program, nullptr);
    case Options::Action::fhir_questionnaire:
        return write_questionnaire(options.output, options.fhir_base);
    case Options::Action::verify:
        // parse_options has already refused more than one file, and standard input, for --verify.
        return aud::run_verification(program, options.files.front(), options.kept_chain);
    case Options::Action::make_key:
        if (const aud::Status made = aud::make_key_file(options.key_file); !made.ok()) {
            say(made.message());
            return exit_failed;
        }
        return exit_all_sound;
    case Options::Action::export_record:
        break;
    }
    // The key before anything else: a key refused leaves nothing written.
    std::optional<aud::Deidentified> deidentified;
    // An empty optional means a plain export. Once set, it selects the deidentified header and
    // rows below and keeps problem events from being said.
    if (options.deidentify) {
        deidentified.emplace();
        deidentified->format = options.format;
        deidentified->shift_dates = options.shift_dates;
        // A key that cannot be read ends the run with exit_failed before any record is opened.
        if (const aud::Status key = aud::read_key_file(options.key_file, deidentified->key); !key.ok()) {
            say(key.message());
            return exit_failed;
        }
    }
    aud::RecordInputs records;
    // All FILEs are handed to records.open before the output is opened, so a failure here leaves
    // OUTPUT as it was.
    if (const aud::Status opened = records.open(options.files); !opened.ok()) {
        say(opened.message());
        return exit_failed;
    }

    // A file-size limit shows as a write that fails (EFBIG), said and with
    // status 2, instead of a death that would leave a replacement behind.
    std::signal(SIGXFSZ, SIG_IGN);
    aud::Output output;
    if (!options.output.empty()) {
        // The replacement is opened only when records.check_output accepts the output name; either
        // failure ends the run before a row is written.
        aud::Status opened = records.check_output(options.output);
        if (opened.ok()) {
            opened = output.open_file(options.output);
        }
        if (!opened.ok()) {
            say(opened.message());
            return exit_failed;
        }
    }

    // Rows go out in large writes; the first that fails ends the run. A
    // Bundle names its resources by the report's own bytes. Each record is
    // read on its own, one after another.
    const bool fhir = options.format == aud::ExportFormat::fhir;
    // rows begins as the header: none for FHIR, whose lines are whole Bundles; otherwise the
    // deidentified header, or the export header, which is told whether several files are read so
    // that it can add the file column.
    std::string rows = fhir           ? std::string()
                       : deidentified ? aud::deidentified_header(*deidentified)
                                      : aud::export_header(options.format, records.several());
    bool all_sound = true;  // every byte in a complete report without problems
    aud::Status written;
    aud::Status read;
    // The outer loop stops at the first failed write or failed read, so no later FILE is read.
    for (std::size_t i = 0; i < records.size() && written.ok() && read.ok(); ++i) {
        const std::string& shown_name = records[i].name();
        // The file name goes into each row only when several files are read; with one file,
        // nullopt leaves the column out.
        const std::optional<std::string_view> file =
            records.several() ? std::optional<std::string_view>(shown_name) : std::nullopt;
        aud::ReportReader reader(records[i].snapshot(), fhir);
        while (written.ok()) {
            // A null event means this record has no more events.
            const aud::ReportEvent* const event = reader.next();
            if (!event) {
                break;
            }
            if (const auto* report = std::get_if<aud::Report>(event)) {
                if (deidentified) {
                    // Its problems said without the words typed for it.
                    aud::append_deidentified_row(rows, *report, *deidentified);
                    for (const std::string& line : aud::deidentified_problem_lines(*report)) {
                        say(shown_name + ": " + line);
                        all_sound = false;
                    }
                } else if (!fhir) {
                    aud::append_export_row(rows, *report, options.format, file);
                } else {
                    // Each string that append_fhir_bundle returns names something left out of the
                    // Bundle, and each makes the run not all sound.
                    for (const std::string& left_out : aud::append_fhir_bundle(rows, *report, options.fhir_base)) {
                        say(shown_name + ": " + left_out);
                        all_sound = false;
                    }
                }
            } else if (const auto* skipped = std::get_if<aud::SkippedBytes>(event)) {
                // Skipped bytes are said in every mode, deidentified or not.
                say(shown_name + ": " + aud::skipped_line(*skipped));
                all_sound = false;
            } else if (!deidentified) {
                say(shown_name + ": " + aud::problem_line(std::get<aud::ReportProblem>(*event)));
                all_sound = false;
            }
            // Rows are sent once they reach 65536 bytes (1 << 16); write clears rows, so the
            // buffer starts over.
            if (rows.size() >= (1 << 16)) {
                written = output.write(rows);
            }
        }
        // The reader's status, named after the file, is checked by the outer loop before the next
        // FILE.
        read = reader.status().within(shown_name);
    }
    // What is left in rows goes out even after a failed read, so standard output has every row
    // that was read.
    if (written.ok()) {
        written = output.write(rows);
    }
    // A record that could not be read to its end leaves an output file as
    // it was; standard output keeps the rows read before the error.
    if (written.ok() && read.ok()) {
        // Without finish, the Output's destructor discards the replacement.
        written = output.finish();
    }
    // A failed write is said before a failed read; at most one of the two is reported, and both
    // give exit_failed.
    if (!written.ok()) {
        say(written.message());
        return exit_failed;
    }
    if (!read.ok()) {
        say(read.message());
        return exit_failed;
    }
    // exit_not_all_sound when anything was said above about a report, skipped bytes or a part left
    // out.
    return all_sound ? exit_all_sound : exit_not_all_sound;
}
