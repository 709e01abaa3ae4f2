// aud-screen-export: the reports of a record file as CSV or JSON Lines.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "export/formats.h"
#include "record/reports.h"

namespace {

constexpr std::string_view program = "aud-screen-export";

enum ExitStatus : int {
    exit_all_exported = 0,
    exit_not_all_complete = 1,  // something skipped, uncertain or inconsistent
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
        "Exit status: 0 when every byte of the file belongs to a complete report,\n"
        "1 when anything was skipped, uncertain or inconsistent (said on standard\n"
        "error; every readable report is still written), 2 for a usage error, a file\n"
        "that cannot be read or output that cannot be written.\n",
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
    aud::ExportFormat format = aud::ExportFormat::csv;
    std::string file = "etohdsmv.txt";
    bool done = false;  // help or version was shown
    int status = exit_all_exported;
};

Options parse_options(int argc, char** argv)
{
    enum { help = 256, version };
    static const option long_options[] = {
        {"format", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "f:", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::string_view(optarg) == "csv") {
                options.format = aud::ExportFormat::csv;
            } else if (std::string_view(optarg) == "jsonl") {
                options.format = aud::ExportFormat::jsonl;
            } else {
                options.status = usage_error("unknown format '" + std::string(optarg) + "' (csv or jsonl)");
                options.done = true;
                return options;
            }
            break;
        case help:
            print_help();
            options.done = true;
            return options;
        case version:
            print_version();
            options.done = true;
            return options;
        default:
            options.status = usage_error(optopt != 0 ? "invalid option '-" + std::string(1, static_cast<char>(optopt)) + "'"
                                                     : "unrecognized option '" + std::string(argv[optind - 1]) + "'");
            options.done = true;
            return options;
        }
    }
    if (argc - optind > 1) {
        options.status = usage_error("only one FILE may be given");
        options.done = true;
    } else if (argc - optind == 1) {
        options.file = argv[optind];
    }
    return options;
}

aud::ByteSource read_from(int fd)
{
    return [fd](char* buffer, std::size_t capacity, std::error_code& error) -> std::size_t {
        for (;;) {
            const ssize_t got = read(fd, buffer, capacity);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                error = {errno, std::generic_category()};
                return 0;
            }
        }
    };
}

// Rows go out in large writes; false once standard output failed.
bool flush(std::string& rows)
{
    const bool written = std::fwrite(rows.data(), 1, rows.size(), stdout) == rows.size();
    rows.clear();
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse_options(argc, argv);
    if (options.done) {
        return options.status;
    }
    const bool from_standard_input = options.file == "-";
    const std::string shown_name = from_standard_input ? "standard input" : options.file;
    int fd = from_standard_input ? STDIN_FILENO : open(options.file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        say(shown_name + ": " + std::strerror(errno));
        return exit_failed;
    }

    aud::ReportReader reader(read_from(fd));
    std::string rows = aud::export_header(options.format);
    bool all_complete = true;
    bool output_written = true;
    while (std::optional<aud::ReportEvent> event = reader.next()) {
        if (const auto* report = std::get_if<aud::Report>(&*event)) {
            aud::append_export_row(rows, *report, options.format);
            all_complete = all_complete && report->status == aud::ReportStatus::complete;
        } else {
            say(shown_name + ": " + std::get<aud::RecordProblem>(*event).text);
            all_complete = false;
        }
        if (rows.size() >= (1 << 16)) {
            output_written = flush(rows) && output_written;
        }
    }
    output_written = flush(rows) && output_written;
    output_written = std::fflush(stdout) == 0 && output_written;
    if (!output_written) {
        say(std::string("cannot write to standard output: ") + std::strerror(errno));
        return exit_failed;
    }
    if (reader.error()) {
        say(shown_name + ": " + reader.error().message());
        return exit_failed;
    }
    return all_complete ? exit_all_exported : exit_not_all_complete;
}
