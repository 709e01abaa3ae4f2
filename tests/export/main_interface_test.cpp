// The export program's command line: standard input, usage errors and files
// that cannot be read.
#include <gtest/gtest.h>


#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::export_record;
using aud::test::golden;
using aud::test::header;
using aud::test::ProgramRun;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::typical_row;
using aud::test::write_file;

TEST(ExportInterface, StandardInputUsageErrorsAndUnreadableFiles)
{
    TempDir dir;
    // A copy of the typical golden record under a name other than the default.
    write_file(dir / "record.txt", golden("typical.record"));
    struct Case {
        // Command-line words as a shell would read them; the cases put redirections and quotes
        // such as < record.txt and '' in them.
        std::string args;
        std::string out;
        std::string err;
        // 2 for every usage or file error in the table, 0 for a clean export.
        int status;
    };
    const std::string row =
        "1,0," + typical_row + "n,n,y,controlled environment,complete,\n";
    // Usage errors end with a pointer to --help and file errors do not. "--form" is reported under
    // the full name --format. An empty argument list reads etohdsmv.txt, which this folder lacks.
    // The last case opens descriptor 0 for appending only, so reading it fails after the header
    // has been written.
    const Case cases[] = {
        {"- < record.txt", header + row, "", 0},
        {"record.txt", header + row, "", 0},
        {"--format=xml", "", "aud-screen-export: unknown format 'xml' (csv, jsonl or fhir)\n"
                             "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--frobnicate", "", "aud-screen-export: unrecognized option '--frobnicate'\n"
                             "Try 'aud-screen-export --help' for more information.\n", 2},
        // Option errors in getopt_long's own words, never a raw byte.
        {"-o", "", "aud-screen-export: option requires an argument -- 'o'\n"
                   "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--output", "", "aud-screen-export: option '--output' requires an argument\n"
                         "Try 'aud-screen-export --help' for more information.\n", 2},
        {"-f", "", "aud-screen-export: option requires an argument -- 'f'\n"
                   "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--form", "", "aud-screen-export: option '--format' requires an argument\n"
                       "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--help=x", "", "aud-screen-export: option '--help' doesn't allow an argument\n"
                         "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--version=1", "", "aud-screen-export: option '--version' doesn't allow an argument\n"
                            "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--fhir-questionnaire=x", "", "aud-screen-export: option '--fhir-questionnaire' doesn't allow an argument\n"
                                       "Try 'aud-screen-export --help' for more information.\n", 2},
        {"-x", "", "aud-screen-export: invalid option -- 'x'\n"
                   "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--f", "", "aud-screen-export: option '--f' is ambiguous; possibilities: '--format' '--fhir-questionnaire' '--fhir-base'\n"
                    "Try 'aud-screen-export --help' for more information.\n", 2},
        {"- -", "", "aud-screen-export: - (standard input) may be given only once\n"
                    "Try 'aud-screen-export --help' for more information.\n", 2},
        {"record.txt missing.txt", "", "aud-screen-export: missing.txt: No such file or directory\n", 2},
        {"record.txt ./record.txt", "", "aud-screen-export: ./record.txt: the same file as record.txt, given before; "
                                        "each record may be read once\n", 2},
        {"--verify record.txt record.txt", "", "aud-screen-export: --verify checks one FILE against its seal\n"
                                               "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--fhir-questionnaire record.txt", "", "aud-screen-export: --fhir-questionnaire reads no FILE\n"
                                                "Try 'aud-screen-export --help' for more information.\n", 2},
        {"missing.txt", "", "aud-screen-export: missing.txt: No such file or directory\n", 2},
        {".", "", "aud-screen-export: .: Is a directory\n", 2},
        {"", "", "aud-screen-export: etohdsmv.txt: No such file or directory\n", 2},
        {"-o ''", "", "aud-screen-export: the output file name is empty\n"
                      "Try 'aud-screen-export --help' for more information.\n", 2},
        // A read error: what was read is written, and the status says the rest was not.
        {"- 0>>record.txt", header, "aud-screen-export: standard input: Bad file descriptor\n", 2},
    };
    for (const Case& c : cases) {
        // Traces each case by its arguments, so a failure names the command line.
        SCOPED_TRACE(c.args);
        const ProgramRun r = export_record(dir, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    // Only the first line of the version text is checked.
    const ProgramRun version = export_record(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "aud-screen-export (aud-screen) 1.0.0");
    const ProgramRun help = export_record(dir, "--help");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the start, so this checks that the help text begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: aud-screen-export [--format=csv|jsonl|fhir] [--fhir-base=URL] [--output=OUTPUT] [FILE]...\n", 0),
              0u);
}

}  // namespace
