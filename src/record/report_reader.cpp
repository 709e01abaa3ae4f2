#include "record/report_reader.h"

#include <algorithm>
#include <functional>

#include "dsm5/specifiers.h"
#include "record/screening_checks.h"

namespace aud {
namespace {

std::string byte_range(std::uint64_t offset, std::uint64_t size)
{
    return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}


int criteria_answered_yes(const Assessment& assessment)
{
    return static_cast<int>(std::count(assessment.answers.begin(), assessment.answers.end(), yes_answer));
}

// The early-remission question shows for the scores it fits.
bool early_remission_shown_for(int score)
{
    return question_shown(specifier_table()[0], score);
}

// Which first blocks a second block naming its client may belong to: the
// same four words, and a score its form fits.
std::size_t client_key(std::initializer_list<std::string_view> words, bool early_remission_shown)
{
    std::size_t key = early_remission_shown ? 1 : 2;
    for (const std::string_view word : words) {
        key = key * 1000003u ^ std::hash<std::string_view>{}(word);
    }
    return key;
}

std::size_t client_key(const ClientDetails& c, bool early_remission_shown)
{
    return client_key({c.today, c.first_name, c.last_name, c.date_of_birth}, early_remission_shown);
}

std::size_t client_key(const NamedClient& c, bool early_remission_shown)
{
    return client_key({c.today, c.first_name, c.last_name, c.date_of_birth}, early_remission_shown);
}

bool same_client(const ClientDetails& a, const NamedClient& b)
{
    return a.today == b.today && a.first_name == b.first_name && a.last_name == b.last_name &&
           a.date_of_birth == b.date_of_birth;
}

template <typename Answers>
int neither_y_nor_n(const Answers& answers)
{
    return static_cast<int>(std::count_if(answers.begin(), answers.end(),
                                          [](char a) { return a != yes_answer && a != no_answer; }));
}

}  // namespace

std::string_view status_name(ReportStatus status)
{
    switch (status) {
    case ReportStatus::complete: return "complete";
    case ReportStatus::no_specifier_block: return "no specifier block";
    case ReportStatus::specifiers_uncertain: return "specifiers uncertain";
    }
    return {};
}

std::string problem_names(const ReportProblems& problems)
{
    std::string names;
    if (problems.answers_neither_y_nor_n > 0) {
        names = "answers neither y nor n";
    }
    if (problems.score_differs_from_answers) {
        names += names.empty() ? "" : ";";
        names += "score differs from answers";
    }
    problems.findings.for_each([&](Finding finding) {
        names += names.empty() ? "" : ";";
        names += finding_name(finding);
    });
    return names;
}

ReportReader::ReportReader(ByteSource source, bool keep_bytes, CalendarDate today)
    : blocks_(std::move(source), keep_bytes), today_(today)
{
}

void ReportReader::place(RecordProblem problem)
{
    const std::size_t bytes = sizeof(Slot) + problem.text.size();
    slot_bytes_ += bytes;
    slots_.push_back(Slot{std::move(problem), false, bytes, 0});
}

void ReportReader::index_newest()
{
    if (newest_first_ && slots_[*newest_first_ - front_serial_].waiting) {
        Slot& slot = slots_[*newest_first_ - front_serial_];
        const Assessment& a = std::get<Report>(slot.event).assessment;
        slot.key = client_key(a.client, early_remission_shown_for(a.score));
        waiting_[slot.key].push_back(*newest_first_);
    }
    newest_first_.reset();
}

// The report is made in its slot, where it waits for its second block.
void ReportReader::place_first(FirstBlock&& first)
{
    index_newest();
    newest_first_ = front_serial_ + slots_.size();
    Slot& slot = slots_.emplace_back();
    Report& report = std::get<Report>(slot.event);
    report.number = ++reports_;
    report.offset = first.offset;
    report.size = first.size;
    report.assessment = std::move(first.assessment);
    report.bytes = std::move(first.bytes);
    const ClientDetails& c = report.assessment.client;
    slot.waiting = true;
    slot.bytes = sizeof(Slot) + c.today.size() + c.first_name.size() + c.last_name.size() + c.date_of_birth.size() +
                 report.bytes.size();
    slot_bytes_ += slot.bytes;
}

// The nearest earlier waiting first block of the client the second block
// names.
std::optional<std::uint64_t> ReportReader::first_for_client(const SecondBlock& second)
{
    const auto fits = [&](std::uint64_t serial) {
        const Report& report = std::get<Report>(slots_[serial - front_serial_].event);
        return same_client(report.assessment.client, second.client) &&
               early_remission_shown_for(report.assessment.score) == second.early_remission_shown;
    };
    if (newest_first_ && slots_[*newest_first_ - front_serial_].waiting && fits(*newest_first_)) {
        return newest_first_;
    }
    index_newest();
    const auto found = waiting_.find(client_key(second.client, second.early_remission_shown));
    if (found == waiting_.end()) {
        return std::nullopt;
    }
    const std::deque<std::uint64_t>& serials = found->second;
    for (auto serial = serials.rbegin(); serial != serials.rend(); ++serial) {
        if (fits(*serial)) {
            return *serial;
        }
    }
    return std::nullopt;
}

// The first block directly before the second block, when it is waiting and
// its score fits.
std::optional<std::uint64_t> ReportReader::first_by_order(const SecondBlock& second)
{
    if (last_ != Kind::first || slots_.empty() || !slots_.back().waiting) {
        return std::nullopt;
    }
    const std::uint64_t serial = front_serial_ + slots_.size() - 1;
    const Report& report = std::get<Report>(slots_.back().event);
    if (early_remission_shown_for(report.assessment.score) != second.early_remission_shown) {
        return std::nullopt;
    }
    return serial;
}

void ReportReader::stop_waiting(std::uint64_t serial)
{
    Slot& slot = slots_[serial - front_serial_];
    slot.waiting = false;
    if (newest_first_ == serial) {
        newest_first_.reset();
        return;
    }
    const auto found = waiting_.find(slot.key);
    if (found != waiting_.end()) {
        std::deque<std::uint64_t>& serials = found->second;
        if (const auto at = std::find(serials.begin(), serials.end(), serial); at != serials.end()) {
            serials.erase(at);
        }
        if (serials.empty()) {
            waiting_.erase(found);
        }
    }
}

void ReportReader::place_second(const SecondBlock& second)
{
    std::optional<std::uint64_t> paired;
    bool uncertain = false;
    if (second.names_client) {
        paired = first_for_client(second);
    } else if ((paired = first_by_order(second))) {
        if (!ahead_) {
            ahead_ = blocks_.next();
        }
        uncertain = before_last_ == Kind::first || (ahead_ && std::holds_alternative<SecondBlock>(*ahead_));
    }
    if (!paired) {
        place(RecordProblem{byte_range(second.offset, second.size) + " are a second block without its first; skipped",
                            second.offset, second.size});
        return;
    }
    stop_waiting(*paired);
    Report& report = std::get<Report>(slots_[*paired - front_serial_].event);
    report.second_offset = second.offset;
    report.second_size = second.size;
    report.bytes += second.bytes;
    if (uncertain) {
        report.status = ReportStatus::specifiers_uncertain;
    } else {
        report.status = ReportStatus::complete;
        report.assessment.specifier_answers = second.answers;
    }
}

// Reads one block and puts it in its place; false at the end of the record.
bool ReportReader::advance()
{
    std::optional<RecordItem> item = ahead_ ? std::move(ahead_) : blocks_.next();
    ahead_.reset();
    if (!item) {
        return false;
    }
    Kind kind = Kind::skipped;
    if (auto* first = std::get_if<FirstBlock>(&*item)) {
        place_first(std::move(*first));
        kind = Kind::first;
    } else if (auto* second = std::get_if<SecondBlock>(&*item)) {
        place_second(*second);
        kind = Kind::second;
    } else {
        const auto& skipped = std::get<SkippedBytes>(*item);
        place(RecordProblem{byte_range(skipped.offset, skipped.size) + " are not a report; skipped", skipped.offset,
                            skipped.size});
    }
    before_last_ = last_;
    last_ = kind;
    return true;
}

// Hands on, in order, what can no longer change: a first block that waited
// too long, or waits at the end of the record, has no second block.
void ReportReader::settle(bool at_end)
{
    while (!slots_.empty()) {
        Slot& front = slots_.front();
        const bool waited_too_long = slots_.size() - 1 > waiting_limit_reports ||
                                     slot_bytes_ - front.bytes > waiting_limit_bytes;
        if (front.waiting && (at_end || waited_too_long)) {
            stop_waiting(front_serial_);
            std::get<Report>(front.event).status = ReportStatus::no_specifier_block;
        }
        if (front.waiting) {
            return;
        }
        if (auto* report = std::get_if<Report>(&front.event)) {
            finish(*report);
        } else {
            ready_.push_back(std::move(front.event));
        }
        slot_bytes_ -= front.bytes;
        slots_.pop_front();
        ++front_serial_;
    }
}

// Settles the report's problems and hands it on, followed by a line for
// each, and for a status other than complete.
void ReportReader::finish(Report& report)
{
    const Assessment& a = report.assessment;
    int odd = neither_y_nor_n(a.answers);
    if (report.status == ReportStatus::complete) {
        odd += neither_y_nor_n(a.specifier_answers);
    }
    const int yes = criteria_answered_yes(a);
    report.problems.answers_neither_y_nor_n = odd;
    report.problems.score_differs_from_answers = a.score != yes;
    report.problems.findings = screening_findings(a, today_, report.status == ReportStatus::complete);
    if (sound(report)) {
        ready_.push_back(std::move(report));
        return;
    }
    const std::uint64_t number = report.number;
    const int score = a.score;
    const ReportStatus status = report.status;
    const std::string which = "report " + std::to_string(number) + ": ";
    std::vector<std::string> finding_lines;
    report.problems.findings.for_each(
        [&](Finding finding) { finding_lines.push_back(which + finding_line(finding, a, today_)); });
    ready_.push_back(std::move(report));
    if (odd > 0) {
        ready_.push_back(RecordProblem{
            which + std::to_string(odd) + (odd == 1 ? " answer is" : " answers are") + " neither y nor n", 0, 0});
    }
    if (score != yes) {
        ready_.push_back(RecordProblem{
            which + "score " + std::to_string(score) + " but " + std::to_string(yes) + " criteria answered y", 0, 0});
    }
    for (std::string& line : finding_lines) {
        ready_.push_back(RecordProblem{std::move(line), 0, 0});
    }
    if (status != ReportStatus::complete) {
        ready_.push_back(RecordProblem{which + std::string(status_name(status)), 0, 0});
    }
}

std::optional<ReportEvent> ReportReader::next()
{
    while (ready_.empty()) {
        const bool more = advance();
        settle(!more);
        if (!more) {
            break;
        }
    }
    if (!ahead_) {
        blocks_.shed();
    }
    if (ready_.empty()) {
        return std::nullopt;
    }
    std::optional<ReportEvent> event(std::move(ready_.front()));
    ready_.pop_front();
    return event;
}

}  // namespace aud
