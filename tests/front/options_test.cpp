// Options read one by one, with what is wrong with one said in getopt_long's
// own words and never a raw byte.
#include "front/options.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const option long_options[] = {
    {"format", required_argument, nullptr, 'f'},
    {"fhir-base", required_argument, nullptr, 'b'},
    {"help", no_argument, nullptr, 'h'},
    {"output", required_argument, nullptr, 'o'},
    {nullptr, 0, nullptr, 0},
};

// What reading the options of `words` (after the program's name) gave:
// each value as a letter ('?' for one that is wrong), and the errors said.
struct Read {
    std::string values;
    std::vector<std::string> errors;
    std::string last_argument;  // of the last option read that took one
    int operands_at;            // optind after the last option
};

Read read_options(std::vector<std::string> words)
{
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    optind = 0;  // getopt starts over, a group of short options included
    Read read;
    std::string error;
    for (int c; (c = aud::next_option(static_cast<int>(words.size()), argv.data(), "f:o:h", long_options, error)) != -1;) {
        read.values += static_cast<char>(c);
        if (c == '?') {
            read.errors.push_back(error);
        } else if (optarg != nullptr) {
            read.last_argument = optarg;
        }
    }
    read.operands_at = optind;
    return read;
}

TEST(NextOption, ReadsOptionsAndTheirArgumentsUpToTheOperands)
{
    const Read read = read_options({"-f", "csv", "--output=out.csv", "--fo", "jsonl", "-hoa.csv", "desk.txt"});
    EXPECT_EQ(read.values, "fofho");
    EXPECT_EQ(read.errors, std::vector<std::string>{});
    EXPECT_EQ(read.last_argument, "a.csv");
    EXPECT_EQ(read.operands_at, 7);
}

TEST(NextOption, SaysWhatIsWrongInGetoptLongsOwnWords)
{
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"-o"}, "option requires an argument -- 'o'"},
        {{"-ho"}, "option requires an argument -- 'o'"},
        {{"--output"}, "option '--output' requires an argument"},
        {{"--outp"}, "option '--output' requires an argument"},
        {{"--help=x"}, "option '--help' doesn't allow an argument"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-hx"}, "invalid option -- 'x'"},
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"--frobnicate=1"}, "unrecognized option '--frobnicate=1'"},
        {{"--f"}, "option '--f' is ambiguous; possibilities: '--format' '--fhir-base'"},
        {{"--f=csv"}, "option '--f' is ambiguous; possibilities: '--format' '--fhir-base'"},
        // Bytes a terminal would act on, or that are not UTF-8, are shown
        // escaped.
        {{"-\x1b"}, "invalid option -- '\\x1b'"},
        {{"-\xff"}, "invalid option -- '\\xff'"},
        {{"--\x1b[31m"}, "unrecognized option '--\\x1b[31m'"},
        {{"--caf\xc3\xa9\xff"}, "unrecognized option '--caf\xc3\xa9\\xff'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const Read read = read_options(c.words);
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_EQ(read.errors[0], c.error);
    }
}

TEST(NextOption, WritesNothingOfItsOwn)
{
    testing::internal::CaptureStderr();
    read_options({"-x", "--output", "--frobnicate"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
