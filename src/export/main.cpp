// aud-screen-export: the reports of a record file as CSV, JSON Lines or FHIR.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "export/fhir.h"
#include "export/formats.h"
#include "export/output.h"
#include "export/verify.h"
#include "record/report_reader.h"
#include "util/io.h"
#include "util/program.h"
#include "util/status.h"

namespace {

constexpr std::string_view program = "aud-screen-export";

enum ExitStatus : int {
    exit_all_exported = 0,
    exit_not_all_sound = 1,  // something skipped, incomplete, uncertain or unsound
    exit_failed = 2,            // usage, a file that cannot be read, output that cannot be written
};

void say(const std::string& text)
{
    aud::say(program, text);
}

void print_help()
{
    std::printf(
        "Usage: %s [--format=csv|jsonl|fhir] [--output=OUTPUT] [FILE]\n"
        "  or:  %s --fhir-questionnaire [--output=OUTPUT]\n"
        "  or:  %s --verify[=VALUE] [FILE]\n"
        "Write each report of an aud-screen record file as one row: CSV with a\n"
        "header row (the default), JSON Lines, or one FHIR R4 transaction Bundle\n"
        "per line.\n"
        "\n"
        "FILE is etohdsmv.txt in the current folder when not given; - is standard input.\n"
        "\n"
        "  -f, --format=FORMAT  csv, jsonl or fhir\n"
        "  -o, --output=OUTPUT  write to OUTPUT, whole or not at all, instead of\n"
        "                         standard output; a new OUTPUT is private (0600)\n"
        "      --fhir-questionnaire  write the FHIR R4 Questionnaire the Bundles\n"
        "                       answer, and exit\n"
        "      --verify[=VALUE]  check FILE against its seal, FILE.seal: say each\n"
        "                       report that changed since it was sealed, and print\n"
        "                       the last chain value; with VALUE, a chain value\n"
        "                       kept earlier, check that FILE still leads to it\n"
        "      --help           display this help and exit\n"
        "      --version        output version information and exit\n"
        "\n"
        "In CSV, a field that begins with =, +, - or @ gets a ' in front, so that\n"
        "a spreadsheet shows it as text; JSON Lines keeps every word as it is.\n"
        "\n"
        "Exit status: 0 when every byte of the file belongs to a complete report\n"
        "without problems, 1 when anything was skipped, incomplete, uncertain or\n"
        "unsound, or a date left out of a Bundle (said on standard error; every\n"
        "readable report is still written),\n"
        "2 for a usage error, a file that cannot be read or output that cannot be\n"
        "written (OUTPUT is then left as it was). With --verify: 0 when FILE is\n"
        "as sealed, 1 when anything differs, 2 when a file cannot be read.\n",
        program.data(), program.data(), program.data());
}

struct Options {
    enum class Action { export_record, fhir_questionnaire, verify, help, version };
    Action action = Action::export_record;
    aud::ExportFormat format = aud::ExportFormat::csv;
    bool fhir = false;  // one FHIR Bundle per report instead of a row
    std::string file = "etohdsmv.txt";
    std::string output;  // empty: standard output
    std::string kept_chain;  // --verify=VALUE
    bool format_given = false;
};

// A usage error as its status, saying what was wrong with the arguments.
aud::Status parse_options(int argc, char** argv, Options& options)
{
    enum { help = 256, version, fhir_questionnaire, verify };
    static const option long_options[] = {
        {"format", required_argument, nullptr, 'f'},
        {"fhir-questionnaire", no_argument, nullptr, fhir_questionnaire},
        {"output", required_argument, nullptr, 'o'},
        {"verify", optional_argument, nullptr, verify},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "f:o:", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            options.format_given = true;
            options.fhir = std::string_view(optarg) == "fhir";
            if (std::string_view(optarg) == "csv") {
                options.format = aud::ExportFormat::csv;
            } else if (std::string_view(optarg) == "jsonl") {
                options.format = aud::ExportFormat::jsonl;
            } else if (!options.fhir) {
                return aud::Status::error("unknown format '" + std::string(optarg) + "' (csv, jsonl or fhir)");
            }
            break;
        case fhir_questionnaire:
            options.action = Options::Action::fhir_questionnaire;
            break;
        case verify:
            options.action = Options::Action::verify;
            options.kept_chain = optarg != nullptr ? optarg : "";
            if (optarg != nullptr && *optarg == '\0') {
                return aud::Status::error("--verify= needs a chain value");
            }
            break;
        case 'o':
            if (*optarg == '\0') {
                return aud::Status::error("the output file name is empty");
            }
            options.output = optarg;
            break;
        case help:
            options.action = Options::Action::help;
            return {};
        case version:
            options.action = Options::Action::version;
            return {};
        default:
            return aud::Status::error(optopt != 0 ? "invalid option '-" + std::string(1, static_cast<char>(optopt)) + "'"
                                                  : "unrecognized option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (argc - optind > 1) {
        return aud::Status::error("only one FILE may be given");
    }
    if (options.action == Options::Action::fhir_questionnaire && argc - optind == 1) {
        return aud::Status::error("--fhir-questionnaire reads no FILE");
    }
    if (options.action == Options::Action::verify && (options.format_given || !options.output.empty())) {
        return aud::Status::error("--verify writes no export: it takes no --format or --output");
    }
    if (argc - optind == 1) {
        options.file = argv[optind];
    }
    if (options.action == Options::Action::verify && options.file == "-") {
        return aud::Status::error("--verify needs the record file itself, beside its seal, not standard input");
    }
    return {};
}

// Our FHIR Questionnaire, to standard output or whole into `output`.
int write_questionnaire(const std::string& output_name)
{
    std::signal(SIGXFSZ, SIG_IGN);
    aud::Output output;
    aud::Status written;
    if (!output_name.empty()) {
        written = output.open_file(output_name);
    }
    std::string questionnaire = aud::fhir_questionnaire();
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
    return exit_all_exported;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const aud::Status parsed = parse_options(argc, argv, options); !parsed.ok()) {
        return aud::usage_error(program, parsed.message());
    }
    if (options.action == Options::Action::help) {
        print_help();
        return aud::standard_output_status(program, exit_failed);
    }
    if (options.action == Options::Action::version) {
        aud::print_version(program);
        return aud::standard_output_status(program, exit_failed);
    }
    if (options.action == Options::Action::fhir_questionnaire) {
        return write_questionnaire(options.output);
    }
    if (options.action == Options::Action::verify) {
        return aud::run_verification(program, options.file, options.kept_chain);
    }
    const bool from_standard_input = options.file == "-";
    const std::string shown_name = from_standard_input ? "standard input" : options.file;
    int fd = STDIN_FILENO;
    if (!from_standard_input) {
        if (const aud::Status opened = aud::open_for_reading(options.file, fd); !opened.ok()) {
            say(opened.within(shown_name).message());
            return exit_failed;
        }
    }

    // A file-size limit shows as a write that fails (EFBIG), said and with
    // status 2, instead of a death that would leave a replacement behind.
    std::signal(SIGXFSZ, SIG_IGN);
    aud::Output output;
    if (!options.output.empty()) {
        if (aud::names_open_file(options.output, fd)) {
            say("cannot write " + options.output + ": it is the record being read");
            return exit_failed;
        }
        if (const aud::Status opened = output.open_file(options.output); !opened.ok()) {
            say(opened.message());
            return exit_failed;
        }
    }

    // Rows go out in large writes; the first that fails ends the run. A
    // Bundle names its resources by the report's own bytes.
    aud::ReportReader reader(aud::snapshot_source(fd), options.fhir);
    std::string rows = options.fhir ? std::string() : aud::export_header(options.format);
    bool all_sound = true;  // every byte in a complete report without problems
    aud::Status written;
    while (written.ok()) {
        const std::optional<aud::ReportEvent> event = reader.next();
        if (!event) {
            break;
        }
        if (const auto* report = std::get_if<aud::Report>(&*event)) {
            if (!options.fhir) {
                aud::append_export_row(rows, *report, options.format);
            } else {
                for (const std::string& left_out : aud::append_fhir_bundle(rows, *report)) {
                    say(shown_name + ": " + left_out);
                    all_sound = false;
                }
            }
        } else {
            say(shown_name + ": " + std::get<aud::RecordProblem>(*event).text);
            all_sound = false;
        }
        if (rows.size() >= (1 << 16)) {
            written = output.write(rows);
        }
    }
    if (written.ok()) {
        written = output.write(rows);
    }
    // A record that could not be read to its end leaves an output file as
    // it was; standard output keeps the rows read before the error.
    if (written.ok() && reader.status().ok()) {
        written = output.finish();
    }
    if (!written.ok()) {
        say(written.message());
        return exit_failed;
    }
    if (!reader.status().ok()) {
        say(reader.status().within(shown_name).message());
        return exit_failed;
    }
    return all_sound ? exit_all_exported : exit_not_all_sound;
}
