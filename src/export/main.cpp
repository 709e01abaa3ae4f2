// aud-screen-export: the reports of a record file as CSV or JSON Lines.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "export/formats.h"
#include "record/report_reader.h"
#include "util/io.h"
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
    std::fprintf(stderr, "%s: %s\n", program.data(), text.c_str());
}

int usage_error(const std::string& text)
{
    say(text);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program.data());
    return exit_failed;
}

void print_help()
{
    std::printf(
        "Usage: %s [--format=csv|jsonl] [FILE]\n"
        "Write each report of an aud-screen record file as one row: CSV with a\n"
        "header row (the default), or JSON Lines.\n"
        "\n"
        "FILE is etohdsmv.txt in the current folder when not given; - is standard input.\n"
        "\n"
        "  -f, --format=FORMAT  csv or jsonl\n"
        "      --help           display this help and exit\n"
        "      --version        output version information and exit\n"
        "\n"
        "Exit status: 0 when every byte of the file belongs to a complete report\n"
        "without problems, 1 when anything was skipped, incomplete, uncertain or\n"
        "unsound (said on standard error; every readable report is still written),\n"
        "2 for a usage error, a file that cannot be read or output that cannot be\n"
        "written.\n",
        program.data());
}

void print_version()
{
    std::printf(
        "%s (aud-screen) " AUD_SCREEN_VERSION "\n"
        "Copyright (C) 2026 the aud-screen developers.\n"
        "License: MIT (Expat).\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        program.data());
}

struct Options {
    enum class Action { export_record, help, version };
    Action action = Action::export_record;
    aud::ExportFormat format = aud::ExportFormat::csv;
    std::string file = "etohdsmv.txt";
};

// A usage error as its status, saying what was wrong with the arguments.
aud::Status parse_options(int argc, char** argv, Options& options)
{
    enum { help = 256, version };
    static const option long_options[] = {
        {"format", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "f:", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::string_view(optarg) == "csv") {
                options.format = aud::ExportFormat::csv;
            } else if (std::string_view(optarg) == "jsonl") {
                options.format = aud::ExportFormat::jsonl;
            } else {
                return aud::Status::error("unknown format '" + std::string(optarg) + "' (csv or jsonl)");
            }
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
    if (argc - optind == 1) {
        options.file = argv[optind];
    }
    return {};
}

// Rows go out in large writes, straight to standard output.
aud::Status write_out(std::string& rows)
{
    const std::size_t written = aud::full_write(STDOUT_FILENO, rows.data(), rows.size());
    const aud::Status status = written == rows.size() ? aud::Status() : aud::Status::from_errno(errno);
    rows.clear();
    return status;
}

// The record file, opened for reading; a folder is refused.
aud::Status open_record(const std::string& file, int& fd)
{
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return aud::Status::from_errno(errno);
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        return aud::Status::from_errno(EISDIR);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const aud::Status parsed = parse_options(argc, argv, options); !parsed.ok()) {
        return usage_error(parsed.message());
    }
    if (options.action == Options::Action::help) {
        print_help();
        return exit_all_exported;
    }
    if (options.action == Options::Action::version) {
        print_version();
        return exit_all_exported;
    }
    const bool from_standard_input = options.file == "-";
    const std::string shown_name = from_standard_input ? "standard input" : options.file;
    int fd = STDIN_FILENO;
    if (!from_standard_input) {
        if (const aud::Status opened = open_record(options.file, fd); !opened.ok()) {
            say(opened.within(shown_name).message());
            return exit_failed;
        }
    }

    aud::ReportReader reader(aud::snapshot_source(fd));
    std::string rows = aud::export_header(options.format);
    bool all_sound = true;  // every byte in a complete report without problems
    aud::Status output;
    while (std::optional<aud::ReportEvent> event = reader.next()) {
        if (const auto* report = std::get_if<aud::Report>(&*event)) {
            // Room for a row with a long word at once: growing by doubling
            // would hold the row nearly twice.
            const aud::ClientDetails& c = report->assessment.client;
            rows.reserve(rows.size() + c.today.size() + c.first_name.size() + c.last_name.size() +
                         c.date_of_birth.size() + 1024);
            aud::append_export_row(rows, *report, options.format);
        } else {
            say(shown_name + ": " + std::get<aud::RecordProblem>(*event).text);
            all_sound = false;
        }
        if (rows.size() >= (1 << 16) && output.ok()) {
            output = write_out(rows);
        }
    }
    if (output.ok()) {
        output = write_out(rows);
    }
    if (!output.ok()) {
        say(output.within("cannot write to standard output").message());
        return exit_failed;
    }
    if (!reader.status().ok()) {
        say(reader.status().within(shown_name).message());
        return exit_failed;
    }
    return all_sound ? exit_all_exported : exit_not_all_sound;
}
