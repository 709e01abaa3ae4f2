// The FILE operands of a command line.
#include "front/operands.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The operands of a command line whose options are all read: getopt's
// `optind` points past them.
aud::Status operands(std::vector<std::string> words, std::vector<std::string>& files)
{
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    optind = 1;
    return aud::record_operands(static_cast<int>(argv.size()), argv.data(), files);
}

TEST(RecordOperands, AreTheFilesInTheOrderGivenWithStandardInputAtMostOnce)
{
    std::vector<std::string> files = {"etohdsmv.txt"};
    EXPECT_TRUE(operands({}, files).ok());
    EXPECT_EQ(files, std::vector<std::string>({"etohdsmv.txt"}));  // none named: as it was
    EXPECT_TRUE(operands({"b.txt", "-", "a.txt"}, files).ok());
    EXPECT_EQ(files, std::vector<std::string>({"b.txt", "-", "a.txt"}));
    const aud::Status twice = operands({"-", "a.txt", "-"}, files);
    EXPECT_EQ(twice.message(), "- (standard input) may be given only once");
}

}  // namespace
