// Reading blocks back: every report the writer can write reads back as the
// fields it was written from, whatever chunks the bytes arrive in.
#include "record/block_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>

#include "record/report_text.h"
#include "kit/files.h"

namespace aud {
namespace {

using test::with_crlf;

// The items of a record; the words a second block names are kept here, as
// the reader's views of them last only until it reads on.
std::deque<std::string> kept_words;

std::vector<RecordItem> read_all(const std::string& record, std::size_t chunk)
{
    BlockReader reader(test::chunks_of(record, chunk));
    std::vector<RecordItem> items;
    kept_words.clear();
    while (auto item = reader.next()) {
        if (auto* second = std::get_if<SecondBlock>(&*item)) {
            for (std::string_view* word : {&second->client.today, &second->client.first_name,
                                           &second->client.last_name, &second->client.date_of_birth}) {
                *word = kept_words.emplace_back(*word);
            }
        }
        items.push_back(std::move(*item));
    }
    return items;
}

Assessment random_assessment(std::mt19937& random)
{
    const std::string bytes_in_words = "abcXYZ019/,)(\"'-\x01\x05\x7f\x80\xc3\xa9\xff";
    auto word = [&](std::size_t longest) {
        std::string w(std::uniform_int_distribution<std::size_t>(0, longest)(random), 'a');
        for (char& c : w) {
            c = bytes_in_words[random() % bytes_in_words.size()];
        }
        return w;
    };
    const std::string answer_bytes = "yyyynnnnYN-x\x05\x1b\xff";
    Assessment a;
    const std::size_t longest_names[] = {12, 3000, 70000, 400000};
    a.client = {word(12), word(longest_names[random() % 4]), word(12), word(12)};
    for (char& c : a.answers) {
        c = answer_bytes[random() % answer_bytes.size()];
    }
    for (char& c : a.specifier_answers) {
        c = answer_bytes[random() % answer_bytes.size()];
    }
    a.score = static_cast<int>(std::count(a.answers.begin(), a.answers.end(), 'y'));
    return a;
}


// Bytes that hold no block, though they may hold parts of block starts.
std::string junk(std::mt19937& random, std::size_t size)
{
    const std::string parts[] = {"x", " ", "\t", "\n", "\r", "F", "FIRST NAME:  ", "\t LAST NAME:  ", "\n\nADD", "\xff"};
    std::string out;
    while (out.size() < size) {
        out += parts[random() % std::size(parts)];
    }
    out.resize(size);
    return out;
}

// A caller may look one item ahead: each item the reader hands on stands
// as it was until the call after the next one, after bytes skipped too.
TEST(BlockReader, AnItemStandsUntilTheCallAfterTheNextOne)
{
    std::mt19937 random(5);
    std::string record;
    for (int i = 0; i < 40; ++i) {
        Assessment a = random_assessment(random);
        a.client.first_name = "Run" + std::to_string(i);
        if (random() % 3 == 0) {
            record += junk(random, 1 + random() % 200);
        }
        record += first_block_text(a);
        if (random() % 3 == 0) {
            record += junk(random, 1 + random() % 200);
        }
        record += second_block_text(a, CreditForm::plain);
    }
    const auto described = [](const RecordItem& item) {
        return std::visit(
            [](const auto& at) {
                std::string text = std::to_string(at.offset) + "+" + std::to_string(at.size);
                if constexpr (std::is_same_v<std::decay_t<decltype(at)>, FirstBlock>) {
                    text += " " + at.assessment.client.first_name +
                            std::string(at.assessment.answers.begin(), at.assessment.answers.end());
                } else if constexpr (std::is_same_v<std::decay_t<decltype(at)>, SecondBlock>) {
                    text += " " + std::string(at.answers.begin(), at.answers.end());
                }
                return text;
            },
            item);
    };
    BlockReader reader(test::chunks_of(record, 300));
    RecordItem* previous = nullptr;
    std::string previous_was;
    std::size_t items = 0;
    while (RecordItem* item = reader.next()) {
        if (previous != nullptr) {
            ASSERT_EQ(described(*previous), previous_was) << "item " << items;
        }
        previous = item;
        previous_was = described(*item);
        ++items;
    }
    EXPECT_GT(items, 80u);
}

TEST(BlockReader, EveryReportReadsBackAsTheFieldsItWasWrittenFrom)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const Assessment a = random_assessment(random);
        const bool crlf = round % 4 == 1;
        const std::string first = crlf ? with_crlf(first_block_text(a)) : first_block_text(a);
        const std::string second = crlf ? with_crlf(second_block_text(a)) : second_block_text(a);
        const std::size_t chunk = round % 3 == 0 ? 1 + random() % 7 : 1 + random() % 70000;
        const std::size_t junk_size = round % 5 == 0 ? 1 + random() % 300000 : 1 + random() % 5000;
        SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " + std::to_string(chunk) + ", junk " +
                     std::to_string(junk_size) + (crlf ? ", CR LF" : ""));
        const std::vector<RecordItem> items = read_all(junk(random, junk_size) + first + second, chunk);
        ASSERT_EQ(items.size(), 3u);
        const auto& skipped = std::get<SkippedBytes>(items[0]);
        EXPECT_EQ(skipped.offset, 0u);
        EXPECT_EQ(skipped.size, junk_size);
        const auto& one = std::get<FirstBlock>(items[1]);
        EXPECT_EQ(one.offset, junk_size);
        EXPECT_EQ(one.size, first.size());
        EXPECT_EQ(one.assessment.client.today, a.client.today);
        EXPECT_EQ(one.assessment.client.first_name, a.client.first_name);
        EXPECT_EQ(one.assessment.client.last_name, a.client.last_name);
        EXPECT_EQ(one.assessment.client.date_of_birth, a.client.date_of_birth);
        EXPECT_EQ(one.assessment.answers, a.answers);
        EXPECT_EQ(one.assessment.score, a.score);
        const auto& two = std::get<SecondBlock>(items[2]);
        EXPECT_EQ(two.offset, junk_size + first.size());
        EXPECT_EQ(two.size, second.size());
        EXPECT_EQ(two.answers, a.specifier_answers);
        EXPECT_EQ(two.early_remission_shown, a.score < 1);
        EXPECT_EQ(two.credit, CreditForm::checksum);
        EXPECT_EQ(two.first_checksum, one.checksum);
        EXPECT_EQ(two.client.first_name, a.client.first_name);
        EXPECT_EQ(two.client.today, a.client.today);
    }
}

// A block start cut by the end of a read, at the first read's end and at a
// later one's, is still found.
TEST(BlockReader, ABlockAfterJunkThatFillsAReadIsFound)
{
    const std::string record = test::golden("typical.record");
    const std::size_t first = record.find("\n\nADDITIONAL");
    for (const std::size_t junk_size : {4084, 4090, 4095, 4096, 262131, 262143, 262144}) {
        for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(junk_size) + " bytes of junk, chunks of " + std::to_string(chunk));
            const std::vector<RecordItem> items = read_all(std::string(junk_size, 'x') + record, chunk);
            ASSERT_EQ(items.size(), 3u);
            EXPECT_EQ(std::get<SkippedBytes>(items[0]).size, junk_size);
            EXPECT_EQ(std::get<FirstBlock>(items[1]).size, first);
            EXPECT_EQ(std::get<SecondBlock>(items[2]).client.first_name, "Jane");
        }
    }
}

// Both line-end forms read alike; a block that mixes them is no block.
TEST(BlockReader, CrLfBlocksReadLikeTheirLfFormAndMixedOnesAreSkipped)
{
    const std::string lf = test::golden("all_no.record");
    const std::string crlf = with_crlf(lf);
    const std::vector<RecordItem> items = read_all(crlf, 100);
    ASSERT_EQ(items.size(), 2u);
    const auto& first = std::get<FirstBlock>(items[0]);
    EXPECT_EQ(first.size, crlf.find("\r\n\r\nADDITIONAL"));
    EXPECT_EQ(first.assessment.client.date_of_birth, "31/12/1969");
    EXPECT_EQ(first.assessment.score, 0);
    const auto& second = std::get<SecondBlock>(items[1]);
    EXPECT_EQ(second.offset, first.size);
    EXPECT_EQ(second.size, crlf.size() - first.size);
    EXPECT_EQ(std::string(second.answers.begin(), second.answers.end()), "yyy");
    EXPECT_EQ(second.client.today, "01/01/2027");

    // One line of each block in the other form.
    std::string mixed = lf;
    mixed.replace(mixed.find("\n 5."), 1, "\r\n");
    mixed.replace(mixed.find("\n\n\nThank you"), 1, "\r\n");
    const std::vector<RecordItem> skipped = read_all(mixed, 100);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(std::get<SkippedBytes>(skipped[0]).size, mixed.size());
}

// The search past junk knows both forms of each block start: a CR LF block
// right after junk is found where it begins, whatever chunk the junk ends in.
TEST(BlockReader, ACrLfBlockRightAfterJunkIsFoundWhereItBegins)
{
    const std::string crlf = with_crlf(test::golden("typical.record"));
    const std::size_t second = crlf.find("\r\n\r\nADDITIONAL");
    for (const std::string& junk : {std::string("x"), std::string("junk\r"), std::string("\r\n\r\nADD"),
                                    std::string("FIRST NAME:  x\r\n"), std::string(5000, 'x')}) {
        SCOPED_TRACE(testing::PrintToString(junk.substr(0, 20)));
        // A second block alone after junk; then a whole report after junk.
        const std::vector<RecordItem> lone = read_all(junk + crlf.substr(second), 4096);
        ASSERT_EQ(lone.size(), 2u);
        EXPECT_EQ(std::get<SkippedBytes>(lone[0]).size, junk.size());
        EXPECT_EQ(std::get<SecondBlock>(lone[1]).offset, junk.size());
        const std::vector<RecordItem> whole = read_all(junk + crlf, 4096);
        ASSERT_EQ(whole.size(), 3u);
        EXPECT_EQ(std::get<SkippedBytes>(whole[0]).size, junk.size());
        EXPECT_EQ(std::get<FirstBlock>(whole[1]).offset, junk.size());
        EXPECT_EQ(std::get<SecondBlock>(whole[2]).offset, junk.size() + second);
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

namespace aud {
namespace {

// The writer never records a line break as an answer: a first block whose
// answer is a CR before its LF ("Answer:  \r\n") is no report, in either form.
TEST(BlockReader, ACrWhereAnAnswerGoesIsNoAnswer)
{
    const std::string typical = test::golden("typical.record");
    const std::size_t second = typical.find("\n\nADDITIONAL");
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        std::string record = crlf ? with_crlf(typical) : typical;
        const std::string answer = crlf ? "or recover from its effects. \t Answer:  n\r\n" : "or recover from its effects. \t Answer:  n\n";
        const std::size_t at = record.find(answer);
        ASSERT_NE(at, std::string::npos);
        record.replace(at + answer.size() - (crlf ? 3 : 2), 1, crlf ? "\r" : "\r");
        const std::size_t first_size = crlf ? record.find("\r\n\r\nADDITIONAL") : second;
        const std::vector<RecordItem> items = read_all(record, 64);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(std::get<SkippedBytes>(items[0]).size, first_size);
        EXPECT_EQ(std::get<SkippedBytes>(items[0]).kind, SkippedBytes::Kind::not_a_report);
        EXPECT_EQ(std::get<SecondBlock>(items[1]).offset, first_size);
    }
}

// Line ends alone after a block, as an editor leaves them, are told apart
// from damage; a CR without its LF is damage.
TEST(BlockReader, LineEndsAloneAreSkippedAsLineEnds)
{
    const std::string typical = test::golden("typical.record");
    const std::pair<std::string, SkippedBytes::Kind> cases[] = {
        {"\n", SkippedBytes::Kind::line_ends},    {"\r\n", SkippedBytes::Kind::line_ends},
        {"\n\r\n\n", SkippedBytes::Kind::line_ends}, {"\r", SkippedBytes::Kind::not_a_report},
        {"\n\r", SkippedBytes::Kind::not_a_report},  {" \n", SkippedBytes::Kind::not_a_report},
    };
    for (const auto& [after, kind] : cases) {
        const std::vector<RecordItem> items = read_all(typical + after, 7);
        ASSERT_EQ(items.size(), 3u) << ::testing::PrintToString(after);
        const auto& skipped = std::get<SkippedBytes>(items[2]);
        EXPECT_EQ(skipped.offset, typical.size());
        EXPECT_EQ(skipped.size, after.size());
        EXPECT_EQ(skipped.kind, kind) << ::testing::PrintToString(after);
    }
}

}  // namespace
}  // namespace aud
