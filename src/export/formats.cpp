#include "export/formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "dsm5/severity.h"
#include "dsm5/specifiers.h"
#include "export/json_writer.h"
#include "util/invariant.h"
#include "util/short_copy.h"

namespace aud {
namespace {

using Text = std::optional<std::string_view>;  // none: absent

// An answer byte recorded, for a column that shows it as people are shown
// it: each row writer renders the 256 of them once.
struct Answer {
    char byte;
};

// An answer's text in a row, a few bytes, in a cell that is copied whole.
struct AnswerCell {
    std::array<char, 15> text{};
    std::uint8_t size = 0;
};

template <typename Render>
std::array<AnswerCell, 256> rendered_answers(Render&& render)
{
    std::array<AnswerCell, 256> cells;
    for (std::size_t byte = 0; byte < cells.size(); ++byte) {
        std::string text;
        render(text, shown_answer(static_cast<char>(byte)));
        if (text.size() > cells[byte].text.size()) {
            invariant_broken("an answer's text in a row is longer than its cell");
        }
        std::copy(text.begin(), text.end(), cells[byte].text.begin());
        cells[byte].size = static_cast<std::uint8_t>(text.size());
    }
    return cells;
}

// Every column of a report, in order: `column(name, value)` with its name
// as a string_view and a number or an optional text; with `file`, last the
// record the report came from.
template <typename Column>
void for_each_column(const Report& report, std::optional<std::string_view> file, Column&& column)
{
    using namespace std::string_view_literals;
    const Assessment& a = report.assessment;
    const bool specifiers_known = report.status == ReportStatus::complete;
    const std::optional<SeverityBand> band = band_for(a.score);
    const std::string_view specifiers_yes = specifiers_known ? specifiers_answered_yes(a) : std::string_view();

    column("report"sv, static_cast<std::int64_t>(report.number));
    column("offset"sv, static_cast<std::int64_t>(report.offset));
    column("date"sv, Text(a.client.today));
    column("first_name"sv, Text(a.client.first_name));
    column("last_name"sv, Text(a.client.last_name));
    column("date_of_birth"sv, Text(a.client.date_of_birth));
    static constexpr std::array<std::string_view, criterion_count> criterion_columns = {
        "c1"sv, "c2"sv, "c3"sv, "c4"sv, "c5"sv, "c6"sv, "c7"sv, "c8"sv, "c9"sv, "c10"sv, "c11"sv};
    for (std::size_t i = 0; i < criterion_count; ++i) {
        column(criterion_columns[i], Answer{a.answers[i]});
    }
    column("score"sv, static_cast<std::int64_t>(a.score));
    column("severity"sv, band ? Text(band->name) : Text());
    const auto code = [](std::string_view field) { return field.empty() ? Text() : Text(field); };
    column("dsm5_code"sv, band ? code(band->dsm5_code) : Text());
    column("icd10cm_code"sv, band ? code(band->icd10cm_code) : Text());
    static constexpr std::array<std::string_view, specifier_count> specifier_columns = {"s1"sv, "s2"sv, "s3"sv};
    for (std::size_t i = 0; i < specifier_count; ++i) {
        if (specifiers_known) {
            column(specifier_columns[i], Answer{a.specifier_answers[i]});
        } else {
            column(specifier_columns[i], Text());
        }
    }
    column("specifiers"sv, specifiers_known ? Text(specifiers_yes) : Text());
    column("status"sv, Text(status_name(report.status)));
    const std::string problems = report.problems.any() ? problem_names(report.problems) : std::string();
    column("problems"sv, problems.empty() ? Text() : Text(problems));
    if (file) {
        column("file"sv, Text(*file));
    }
}

// The bytes JSON takes as they are in a string: printable ASCII but " and \\.
constexpr std::array<bool, 256> plain_json = [] {
    std::array<bool, 256> plain{};
    for (int c = ' '; c <= '~'; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return plain;
}();

// The bytes that put a CSV field in double quotes.
constexpr std::array<bool, 256> csv_quoted = [] {
    std::array<bool, 256> quoted{};
    for (const char c : {',', '"', '\r', '\n'}) {
        quoted[static_cast<unsigned char>(c)] = true;
    }
    return quoted;
}();

// Appends to a string through its buffer: `room(n)` makes room for the n
// bytes that follow, one comparison while there is room, so that each part
// is a plain copy. The string's size is set once, at the end.
class Appender {
public:
    explicit Appender(std::string& out) : out_(out), at_(out.data() + out.size()), end_(at_) {}
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    ~Appender() { out_.resize(used()); }

    void room(std::size_t count)
    {
        if (static_cast<std::size_t>(end_ - at_) < count) {
            grow(count);
        }
    }
    void put(char c) { *at_++ = c; }
    void put(std::string_view text)
    {
        short_copy(at_, text.data(), text.size());
        at_ += text.size();
    }
    // Whatever `write` appends to the string itself, after what is put so far.
    template <typename Write>
    void append(Write&& write)
    {
        out_.resize(used());
        write(out_);
        at_ = end_ = out_.data() + out_.size();
    }
    void put_number(std::int64_t number) { at_ = std::to_chars(at_, end_, number).ptr; }
    // With room for the whole cell.
    void put(const AnswerCell& cell)
    {
        std::memcpy(at_, cell.text.data(), cell.text.size());
        at_ += cell.size;
    }

    // A string of printable ASCII without " or \\ between quotes, as JSON
    // takes it as it is, with room for 2 bytes more than its size; false,
    // and nothing written, for any other string.
    bool put_plain_json_string(std::string_view text)
    {
        if (!std::all_of(text.begin(), text.end(), [](char c) { return plain_json[static_cast<unsigned char>(c)]; })) {
            return false;
        }
        put('"');
        put(text);
        put('"');
        return true;
    }

    static constexpr std::size_t number_room = 20;

private:
    // Room for a whole row at once, as a rule; out of line, so that `room`
    // stays one comparison where it is used.
    [[gnu::noinline]] void grow(std::size_t count)
    {
        const std::size_t used = this->used();
        out_.resize(used + std::max<std::size_t>(count, 1024));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    std::size_t used() const { return static_cast<std::size_t>(at_ - out_.data()); }

    std::string& out_;
    char* at_;   // where the next byte goes
    char* end_;  // the end of the room made so far
};

// A field that a spreadsheet would take for a formula (one that begins with
// =, +, - or @) gets an apostrophe in front, which spreadsheets show as
// text; a lone "-" (an answer never read) is no formula and stays. Then a
// field holding a comma, double quote or line break is put in double
// quotes, and its double quotes doubled.
void append_csv_field(Appender& out, std::string_view field)
{
    if (field.size() == 1 && field[0] != '=' && field[0] != '+' && field[0] != '@' && field[0] != ',' &&
        field[0] != '"' && field[0] != '\r' && field[0] != '\n') {
        out.room(1);  // most fields: an answer
        out.put(field[0]);
        return;
    }
    const bool formula = !field.empty() && field != "-" &&
                         (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@');
    const auto needs_quotes = [](char c) { return csv_quoted[static_cast<unsigned char>(c)]; };
    if (std::none_of(field.begin(), field.end(), needs_quotes)) {
        out.room(field.size() + 1);
        if (formula) {
            out.put('\'');
        }
        out.put(field);
        return;
    }
    out.room(2 * field.size() + 3);
    out.put(formula ? "\"'" : "\"");
    for (const char c : field) {
        out.put(c);
        if (c == '"') {
            out.put('"');
        }
    }
    out.put('"');
}

// Columns as one CSV row; its header row is the same row of column names.
struct CsvRow {
    Appender& out;
    bool first = true;

    void separate()
    {
        out.room(1);
        if (!first) {
            out.put(',');
        }
        first = false;
    }
    void operator()(std::string_view, std::int64_t number)
    {
        separate();
        out.room(Appender::number_room);
        out.put_number(number);
    }
    void operator()(std::string_view, const Text& text)
    {
        separate();
        if (text) {
            append_csv_field(out, *text);
        }
    }
    void operator()(std::string_view, Answer answer)
    {
        static const std::array<AnswerCell, 256> fields = rendered_answers([](std::string& field, std::string_view shown) {
            Appender appender(field);
            append_csv_field(appender, shown);
        });
        separate();
        out.room(sizeof(AnswerCell::text));
        out.put(fields[static_cast<unsigned char>(answer.byte)]);
    }
};

struct CsvHeader {
    CsvRow names;

    template <typename Value>
    void operator()(std::string_view name, const Value&)
    {
        names.separate();
        names.out.room(name.size());
        names.out.put(name);
    }
};

// One JSON object, written member by member in column order. A string of
// printable ASCII without " or \\ is written between quotes as it is; the
// JSON string writer writes every other one, so what is not UTF-8 becomes
// U+FFFD.
struct JsonRow {
    // Each column's name as it goes before its value, `,"name":`, with '{'
    // in place of ',' for the first: rendered once, in column order.
    static const std::vector<std::string>& member_names()
    {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> rendered;
            for_each_column(Report{}, std::string_view(), [&](std::string_view name, const auto&) {
                rendered.push_back((rendered.empty() ? "{\"" : ",\"") + std::string(name) + "\":");
            });
            return rendered;
        }();
        return names;
    }

    Appender& out;
    const std::vector<std::string>& names = member_names();
    std::size_t column = 0;

    // The member's name and what follows it, with `value_room` for its value.
    void member(std::string_view name, std::size_t value_room)
    {
        const std::string& rendered = names[column++];
        if (rendered.size() != name.size() + 4) {
            invariant_broken("a JSON row's columns out of their order");
        }
        out.room(rendered.size() + value_room);
        out.put(rendered);
    }
    void operator()(std::string_view name, std::int64_t number)
    {
        member(name, Appender::number_room);
        out.put_number(number);
    }
    void operator()(std::string_view name, const Text& text)
    {
        if (!text) {
            member(name, 4);
            out.put("null");
            return;
        }
        member(name, text->size() + 2);
        if (out.put_plain_json_string(*text)) {
            return;
        }
        out.append([&](std::string& bytes) { append_json_string(bytes, *text); });
    }
    void operator()(std::string_view name, Answer answer)
    {
        static const std::array<AnswerCell, 256> values = rendered_answers([](std::string& value, std::string_view shown) {
            Appender appender(value);
            appender.room(shown.size() + 2);
            if (!appender.put_plain_json_string(shown)) {
                appender.append([&](std::string& bytes) { append_json_string(bytes, shown); });
            }
        });
        member(name, sizeof(AnswerCell::text));
        out.put(values[static_cast<unsigned char>(answer.byte)]);
    }
};

}  // namespace

std::string export_header(ExportFormat format, bool file_column)
{
    std::string header;
    if (format == ExportFormat::csv) {
        Appender out(header);
        for_each_column(Report{}, file_column ? std::optional<std::string_view>("") : std::nullopt, CsvHeader{{out}});
        out.room(1);
        out.put('\n');
    }
    return header;
}

void append_export_row(std::string& out, const Report& report, ExportFormat format,
                       std::optional<std::string_view> file)
{
    // Room for a row with a long word at once: a string that grows by
    // doubling would hold such a row nearly twice. The rest of a row takes
    // under 1 KiB, and the row grows by 1 KiB at least.
    const ClientDetails& c = report.assessment.client;
    out.reserve(out.size() + c.today.size() + c.first_name.size() + c.last_name.size() + c.date_of_birth.size() +
                (file ? 2 * file->size() : 0) + 4096);
    Appender row(out);
    if (format == ExportFormat::csv) {
        for_each_column(report, file, CsvRow{row});
    } else if (format == ExportFormat::jsonl) {
        for_each_column(report, file, JsonRow{row});
        row.room(1);
        row.put('}');
    } else {
        invariant_broken("a FHIR Bundle asked of the row writer");
    }
    row.room(1);
    row.put('\n');
}

void append_csv_field(std::string& out, std::string_view field)
{
    Appender appender(out);
    append_csv_field(appender, field);
}

}  // namespace aud
