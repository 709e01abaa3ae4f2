// Whether a block begins at the reading position: every byte the writer
// writes around the fields must be there, in either line-end form.
#include "record/block_match.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "record/block_checksum.h"
#include "record/block_shapes.h"
#include "record/report_reader.h"
#include "record/report_text.h"
#include "test_kit.h"

namespace aud {
namespace {

using test::with_crlf;

// Builds an assessment for one fixed client, whose fields run today, first name, last name and
// date of birth. `answers` and `specifiers` are copied from the start of their arrays, so neither
// may be longer than the array it fills.
Assessment assessment_of(std::string answers, int score, std::string specifiers)
{
    Assessment a;
    a.client = {"13/12/2026", "Jane", "Doe", "01/02/1980"};
    std::copy(answers.begin(), answers.end(), a.answers.begin());
    a.score = score;
    std::copy(specifiers.begin(), specifiers.end(), a.specifier_answers.begin());
    return a;
}

// Every second block the writer can write: each pattern of answers, with
// the early-remission question shown (score 0) and not, in each credit.
struct SecondCase {
    Assessment assessment;
    CreditForm credit;
    std::string text;
};

// Yields 2 scores × 8 patterns × 3 credits = 48 cases.
std::vector<SecondCase> second_cases()
{
    std::vector<SecondCase> cases;
    for (const int score : {0, 3}) {
        for (unsigned pattern = 0; pattern < 8; ++pattern) {
            std::string specifiers;
            for (unsigned k = 0; k < 3; ++k) {
                // Bit k of `pattern` makes answer k 'y'. Otherwise the second answer is 'n' and
                // the others '-'. For example, pattern 5 (binary 101) gives "yny" and pattern 0
                // gives "-n-".
                specifiers += (pattern >> k & 1u) != 0 ? 'y' : (k == 1 ? 'n' : '-');
            }
            // Each score matches its answers: none of eleven 'y' for 0, three for 3.
            const Assessment a = assessment_of(score == 0 ? "nnnnnnnnnnn" : "yyynnnnnnnn", score, specifiers);
            for (const CreditForm credit : {CreditForm::checksum, CreditForm::naming, CreditForm::plain}) {
                cases.push_back({a, credit, second_block_text(a, credit, "0123456789abcdef")});
            }
        }
    }
    return cases;
}

// A second block at the start of `bytes`, with the words its credit names
// copied: the block's views of them last only as long as the buffer.
struct ReadSecond {
    std::optional<SecondBlock> block;
    std::string first_name, date_of_birth;
};

// Reads at most one second block from `bytes`, in 4096-byte chunks. The client's words are copied
// before returning, because the block's views point into `buffer`, which dies here.
ReadSecond second_block_of(const std::string& bytes)
{
    ReadBuffer buffer(test::chunks_of(bytes, 4096));
    BlockMatch match(true);
    ReadSecond read{match.second_block(buffer), {}, {}};
    if (read.block) {
        read.first_name = read.block->client.first_name;
        read.date_of_birth = read.block->client.date_of_birth;
    }
    return read;
}

TEST(BlockMatch, EverySecondBlockTheWriterWritesIsReadBackWhole)
{
    for (const SecondCase& c : second_cases()) {
        for (const std::string& text : {c.text, with_crlf(c.text)}) {
            SCOPED_TRACE(text);
            // "FIRST NAME:" after the block puts bytes behind it. The size check below then shows
            // the block ends where its text ends and takes none of what follows.
            const ReadSecond read = second_block_of(text + "FIRST NAME:");
            const auto& block = read.block;
            ASSERT_TRUE(block);
            EXPECT_EQ(block->size, text.size());
            EXPECT_EQ(block->bytes, text);
            EXPECT_EQ(std::string(block->answers.begin(), block->answers.end()),
                      std::string(c.assessment.specifier_answers.begin(), c.assessment.specifier_answers.end()));
            EXPECT_EQ(block->early_remission_shown, c.assessment.score == 0);
            EXPECT_EQ(block->credit, c.credit);
            // A plain credit names no client, so its words are only checked for the other two
            // forms.
            if (c.credit != CreditForm::plain) {
                EXPECT_EQ(read.first_name, "Jane");
                EXPECT_EQ(read.date_of_birth, "01/02/1980");
            }
            if (c.credit == CreditForm::checksum) {
                EXPECT_EQ(block->first_checksum, parse_checksum("0123456789abcdef"));
            }
        }
    }
}

// One byte changed anywhere in the text the writer writes around the
// answers (before the credit's words) leaves no second block: before the
// first answer, between the answers, and after the last one, whichever
// answers are 'y'.
TEST(BlockMatch, ASecondBlockWithAnyByteOfItsTextChangedIsNone)
{
    for (const SecondCase& c : second_cases()) {
        const std::string& text = c.text;
        std::vector<bool> answer_place(text.size(), false);
        // "Answer: \t" is 9 bytes, so `at + 9` is the answer byte itself. That byte is a field,
        // not the writer's fixed text, so it is left alone.
        for (std::size_t at = text.find("Answer: \t"); at != std::string::npos; at = text.find("Answer: \t", at + 1)) {
            answer_place[at + 9] = true;
        }
        // Only bytes before the credit are damaged. The credit holds words of any content and is
        // checked against `plain_credit` in a later test.
        const std::size_t credit = text.find("(recorded by");
        ASSERT_NE(credit, std::string::npos);
        for (std::size_t at = 0; at < credit; ++at) {
            if (answer_place[at]) {
                continue;
            }
            for (const char other : {'x', '\n'}) {
                // Putting a byte back in its own place changes nothing, so that case is skipped.
                if (text[at] == other) {
                    continue;
                }
                std::string damaged = text;
                damaged[at] = other;
                EXPECT_FALSE(second_block_of(damaged + "FIRST NAME:").block)
                    << "byte " << at << " of " << text;
            }
        }
    }
}

// A credit read plainly: each form in turn from the start, each word run to
// the next whitespace (or the end), less the part of the next literal
// before its first whitespace, or, where that literal holds none, to the
// literal's first place.
struct CreditRead {
    // What a plain reading makes of a credit: its form, its length in bytes, its four words in
    // client order, and its checksum (0 unless the checksum form was read).
    CreditForm form;
    std::size_t size;
    std::array<std::string, 4> words;
    std::uint64_t checksum;
    bool operator==(const CreditRead&) const = default;
};

// The whitespace bytes of `isspace` in the C locale.
bool plain_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Literal pieces must match exactly, and a checksum piece takes `checksum_digits` bytes that
// `parse_checksum` accepts. A word first runs to the next whitespace. Say the run is "Jane, born"
// and the next literal is ", born ": that literal has whitespace at index 1, so one byte is given
// back and the word is "Jane". The literal itself is checked on the next turn, from `word_end`.
std::optional<CreditRead> plain_credit_form(std::string_view bytes, const std::vector<Piece>& credit, CreditForm form)
{
    CreditRead read{form, 0, {}, 0};
    std::size_t at = 0;
    for (std::size_t i = 0; i < credit.size(); ++i) {
        const Piece& piece = credit[i];
        if (piece.kind == Piece::Kind::literal) {
            if (bytes.substr(at, piece.literal.size()) != piece.literal) {
                return std::nullopt;
            }
            at += piece.literal.size();
        } else if (piece.kind == Piece::Kind::checksum) {
            const auto checksum = at + checksum_digits <= bytes.size()
                                      ? parse_checksum(bytes.substr(at, checksum_digits))
                                      : std::nullopt;
            if (!checksum) {
                return std::nullopt;
            }
            read.checksum = *checksum;
            at += checksum_digits;
        } else {
            std::size_t end = at;
            while (end < bytes.size() && !plain_space(bytes[end])) {
                ++end;
            }
            const std::string_view next = i + 1 < credit.size() ? std::string_view(credit[i + 1].literal) : "";
            const std::size_t glued = next.find_first_of(" \t\n\v\f\r");
            std::size_t word_end = 0;
            if (glued != std::string_view::npos) {
                // A run shorter than the glued part of the literal cannot hold that part, so
                // nothing is read.
                if (end - at < glued) {
                    return std::nullopt;
                }
                word_end = end - glued;
            } else {
                // The next literal has no whitespace. The word then ends at its first place in the
                // run. A word that is last, with no literal after it, finds an empty `next` and
                // reads as none.
                const std::size_t first = bytes.substr(at, end - at).find(next);
                if (next.empty() || first == std::string_view::npos) {
                    return std::nullopt;
                }
                word_end = at + first;
            }
            read.words[piece.word] = bytes.substr(at, word_end - at);
            at = word_end;
        }
    }
    read.size = at;
    return read;
}

// The forms are tried in a fixed order (checksum, naming, plain), and the first that reads wins.
// The plain credit has no words and must match as an exact prefix.
std::optional<CreditRead> plain_credit(std::string_view bytes, const BlockShapes& shapes)
{
    if (auto read = plain_credit_form(bytes, shapes.checksum_credit, CreditForm::checksum)) {
        return read;
    }
    if (auto read = plain_credit_form(bytes, shapes.naming_credit, CreditForm::naming)) {
        return read;
    }
    if (bytes.substr(0, shapes.plain_credit.size()) == shapes.plain_credit) {
        return CreditRead{CreditForm::plain, shapes.plain_credit.size(), {}, 0};
    }
    return std::nullopt;
}

// Credits of every form with words that hold the credit's own texts,
// commas, parentheses and line ends, then cut, grown or changed at random:
// the second block reads the credit the plain reading reads, or none where
// it reads none.
TEST(BlockMatch, ACreditIsReadAsAPlainReadingOfEachFormInTurnReadsIt)
{
    std::mt19937 random(43);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::string> fragments = {
        "Jane", "Doe", ",", ", ", ")", "(", " ", "\r\n", "\n", ", born ", ", screened ", ", first block ",
        "0123456789abcdef", "01/02/1980", "x", "\xc3\xa9", "recorded by"};
    // Each word joins one to three fragments. With `n` = 0 the loop still runs once because `w` is
    // empty, and with `n` = 3 it runs three times.
    const auto word = [&] {
        std::string w;
        for (std::size_t n = pick(4); n > 0 || w.empty(); n = n > 0 ? n - 1 : 0) {
            w += fragments[pick(fragments.size())];
        }
        return w;
    };
    for (int round = 0; round < 3000; ++round) {
        Assessment a = assessment_of("yyynnnnnnnn", 3, "nny");
        a.client = {word(), word(), word(), word()};
        const CreditForm form = std::array{CreditForm::checksum, CreditForm::naming, CreditForm::plain}[pick(3)];
        const bool crlf = pick(4) == 0;
        const auto in_form = [&](const std::string& text) { return crlf ? with_crlf(text) : text; };
        const std::string plain = in_form(second_block_text(a, CreditForm::plain));
        const BlockShapes& shapes = block_shapes(crlf ? LineEnds::crlf : LineEnds::lf);
        // `shape` is the block text before the plain credit. It is used as the prefix of every
        // form's block, so the credit is taken as whatever follows it.
        const std::string shape = plain.substr(0, plain.size() - shapes.plain_credit.size());
        std::string credit = in_form(second_block_text(a, form, "0123456789abcdef")).substr(shape.size());
        // The credit is cut short, has a fragment inserted, has one byte overwritten, has a word
        // appended, or is left whole, each with equal chance.
        switch (pick(5)) {
        case 0: credit.resize(pick(credit.size() + 1)); break;
        case 1: credit.insert(pick(credit.size() + 1), fragments[pick(fragments.size())]); break;
        case 2: credit[pick(credit.size())] = fragments[pick(fragments.size())][0]; break;
        case 3: credit += word(); break;
        default: break;
        }
        SCOPED_TRACE(credit);
        const std::string bytes = shape + credit;
        // Chunks of 1 to 300 bytes make the credit cross read boundaries at random places.
        ReadBuffer buffer(test::chunks_of(bytes, 1 + pick(300)));
        BlockMatch match(false);
        const std::optional<SecondBlock> block = match.second_block(buffer);
        std::optional<CreditRead> read;
        if (block) {
            // The size is measured from the end of `shape`, as the plain reading measures it. A
            // checksum counts only in the checksum form, matching the plain reading's 0 elsewhere.
            read = CreditRead{block->credit, block->size - shape.size(),
                              {std::string(block->client.today), std::string(block->client.first_name),
                               std::string(block->client.last_name), std::string(block->client.date_of_birth)},
                              block->credit == CreditForm::checksum ? block->first_checksum : 0};
        }
        ASSERT_EQ(read, plain_credit(credit, shapes));
    }
}

TEST(BlockMatch, AFirstBlockIsReadWithItsFieldsAndChecksumOrNotAtAll)
{
    const Assessment a = assessment_of("yynynnnnnnn", 3, "nny");
    const std::string text = first_block_text(a);
    for (const std::string& form : {text, with_crlf(text)}) {
        // The "\n\nADDITIONAL" after the block shows the block stops before the next block's
        // start. The 7-byte chunks split every line.
        ReadBuffer buffer(test::chunks_of(form + "\n\nADDITIONAL", 7));
        BlockMatch match(true);
        FirstBlock block;
        ASSERT_TRUE(match.first_block(buffer, block));
        EXPECT_EQ(block.size, form.size());
        EXPECT_EQ(block.bytes, form);
        EXPECT_EQ(block.assessment.client.first_name, "Jane");
        EXPECT_EQ(block.assessment.client.today, "13/12/2026");
        EXPECT_EQ(std::string(block.assessment.answers.begin(), block.assessment.answers.end()), "yynynnnnnnn");
        EXPECT_EQ(block.assessment.score, 3);
        // A CR LF block carries the checksum of its LF form, as `crlf_block_checksum` gives it.
        EXPECT_EQ(block.checksum, form == text ? block_checksum(form) : crlf_block_checksum(form));
    }
    // Cut short anywhere, or its score not the one its band is written for.
    for (const std::size_t keep : {std::size_t{1}, text.size() / 2, text.size() - 1}) {
        ReadBuffer buffer(test::chunks_of(text.substr(0, keep), 7));
        BlockMatch match(false);
        FirstBlock block;
        EXPECT_FALSE(match.first_block(buffer, block)) << keep;
    }
    std::string other_band = text;
    // Only the written score changes, from 3 to 4. The answers and band text still stand for 3.
    other_band.replace(other_band.find(":  3  Out"), 9, ":  4  Out");
    ReadBuffer buffer(test::chunks_of(other_band, 7));
    BlockMatch match(false);
    FirstBlock block;
    EXPECT_FALSE(match.first_block(buffer, block));
}

// The report as a reader and the export see it: its second block damaged in
// its closing words is no second block, so the report has none and the
// block's bytes are skipped.
TEST(BlockMatch, AReportWhoseClosingWordsAreDamagedHasNoSecondBlock)
{
    std::string record = test::golden("typical.record");
    const std::size_t second = record.find("\n\nADDITIONAL");
    const std::size_t thank = record.find("Thank you for completing");
    ASSERT_NE(thank, std::string::npos);
    // Byte 6 of "Thank you" is the 'y' of "you". Only the closing words of the second block
    // change.
    record[thank + 6] = 'Y';  // "Thank You for completing"

    // The record arrives in 97-byte chunks and is read as of 15 June 2027.
    ReportReader reader(test::chunks_of(record, 97), true, std::chrono::year(2027) / 6 / 15);
    std::vector<std::string> events;
    while (auto event = reader.next()) {
        if (const auto* report = std::get_if<Report>(&*event)) {
            EXPECT_EQ(report->status, ReportStatus::no_specifier_block);
            EXPECT_EQ(report->size, second);
            events.push_back("report");
        } else if (const auto* skipped = std::get_if<SkippedBytes>(&*event)) {
            events.push_back(skipped_line(*skipped));
        } else {
            events.push_back(problem_line(std::get<ReportProblem>(*event)));
        }
    }
    // The expected events are: the first block as a report with no specifier block, then the
    // problem line for report 1, then the damaged second block skipped from its start to the
    // record's last byte.
    EXPECT_EQ(events, (std::vector<std::string>{"report", "report 1: no specifier block",
                                                "bytes " + std::to_string(second) + "-" +
                                                    std::to_string(record.size() - 1) +
                                                    " are not a report; skipped"}));

    test::TempDir dir;
    test::write_file(dir / "etohdsmv.txt", record);
    const test::ProgramRun run = test::export_record(dir);
    // The export reports the same problem: exit status 1, the status in its CSV line, and the
    // problem line on standard error.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(",no specifier block,"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("report 1: no specifier block"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace aud
