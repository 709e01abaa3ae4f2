// Reading blocks back: every report the writer can write reads back as the
// fields it was written from, whatever pieces the bytes arrive in.
#include "record/block_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "record/report_text.h"
#include "test_kit.h"

namespace aud {
namespace {

std::vector<RecordItem> read_all(const std::string& record, std::size_t piece)
{
    BlockReader reader(test::pieces_of(record, piece));
    std::vector<RecordItem> items;
    while (auto item = reader.next()) {
        items.push_back(std::move(*item));
    }
    return items;
}

Assessment random_assessment(std::mt19937& random)
{
    const std::string bytes_in_words = "abcXYZ019/,\"'-\x01\x05\x7f\x80\xc3\xa9\xff";
    auto word = [&](std::size_t longest) {
        std::string w(std::uniform_int_distribution<std::size_t>(0, longest)(random), 'a');
        for (char& c : w) {
            c = bytes_in_words[random() % bytes_in_words.size()];
        }
        return w;
    };
    const std::string answer_bytes = "yyyynnnnYN-x\x05\x1b\xff";
    Assessment a;
    a.client = {word(12), word(3000), word(12), word(12)};
    for (char& c : a.answers) {
        c = answer_bytes[random() % answer_bytes.size()];
    }
    for (char& c : a.specifier_answers) {
        c = answer_bytes[random() % answer_bytes.size()];
    }
    a.score = static_cast<int>(std::count(a.answers.begin(), a.answers.end(), 'y'));
    return a;
}

TEST(BlockReader, EveryReportReadsBackAsTheFieldsItWasWrittenFrom)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const Assessment a = random_assessment(random);
        const std::string first = first_block_text(a);
        const std::string second = second_block_text(a);
        const std::size_t piece = round % 3 == 0 ? 1 : 1 + random() % 5000;
        SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(piece));
        const std::vector<RecordItem> items = read_all("x" + first + second, piece);
        ASSERT_EQ(items.size(), 3u);
        const auto& skipped = std::get<SkippedBytes>(items[0]);
        EXPECT_EQ(skipped.offset, 0u);
        EXPECT_EQ(skipped.size, 1u);
        const auto& one = std::get<FirstBlock>(items[1]);
        EXPECT_EQ(one.offset, 1u);
        EXPECT_EQ(one.size, first.size());
        EXPECT_EQ(one.assessment.client.today, a.client.today);
        EXPECT_EQ(one.assessment.client.first_name, a.client.first_name);
        EXPECT_EQ(one.assessment.client.last_name, a.client.last_name);
        EXPECT_EQ(one.assessment.client.date_of_birth, a.client.date_of_birth);
        EXPECT_EQ(one.assessment.answers, a.answers);
        EXPECT_EQ(one.assessment.score, a.score);
        const auto& two = std::get<SecondBlock>(items[2]);
        EXPECT_EQ(two.offset, 1 + first.size());
        EXPECT_EQ(two.size, second.size());
        EXPECT_EQ(two.answers, a.specifier_answers);
        EXPECT_EQ(two.early_remission_shown, a.score < 1);
    }
}

// One byte changed anywhere, and the block is no longer what the writer
// writes for the fields read from it; the bytes are still all accounted for.
TEST(BlockReader, ABlockThatDiffersInOneByteIsSkippedWhole)
{
    const std::string record = test::golden("typical.record");
    const std::size_t second = record.find("\n\nADDITIONAL");
    for (const std::size_t at : {std::size_t{13}, std::size_t{500}, second - 1, second + 30, record.size() - 1}) {
        SCOPED_TRACE(at);
        std::string damaged = record;
        damaged[at] = damaged[at] == ' ' ? '_' : ' ';
        const std::vector<RecordItem> items = read_all(damaged, 4096);
        std::uint64_t covered = 0;
        bool skipped = false;
        for (const RecordItem& item : items) {
            std::visit([&](const auto& i) { covered += i.size; }, item);
            skipped |= std::holds_alternative<SkippedBytes>(item);
        }
        EXPECT_TRUE(skipped);
        EXPECT_EQ(covered, damaged.size());
    }
}

}  // namespace
}  // namespace aud
