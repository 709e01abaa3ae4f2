#include "record/report_reader.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "dsm5/specifiers.h"
#include "record/screening_checks.h"
#include "util/invariant.h"

namespace aud {
namespace {

// A first block longer than this (one with a long word) is hashed as it
// is read rather than held.
constexpr std::uint64_t longest_unhashed_first = 64 * 1024;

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
// same four words (`same_four_words`), and a score its form fits. Not who
// the client is: the screening date is among the words.
std::size_t pairing_hash(std::initializer_list<std::string_view> words, bool early_remission_shown)
{
    std::size_t hash = early_remission_shown ? 1 : 2;
    for (const std::string_view word : words) {
        hash = hash * 1000003u ^ std::hash<std::string_view>{}(word);
    }
    return hash;
}

std::size_t pairing_hash(const ClientDetails& c, bool early_remission_shown)
{
    return pairing_hash({c.today, c.first_name, c.last_name, c.date_of_birth}, early_remission_shown);
}

std::size_t pairing_hash(const NamedClient& c, bool early_remission_shown)
{
    return pairing_hash({c.today, c.first_name, c.last_name, c.date_of_birth}, early_remission_shown);
}

bool same_four_words(const ClientDetails& a, const NamedClient& b)
{
    return a.today == b.today && a.first_name == b.first_name && a.last_name == b.last_name &&
           a.date_of_birth == b.date_of_birth;
}

// Two first blocks of the same four words are the same byte for byte when
// their answers and score are.
bool same_first_block(const Report& a, const Report& b)
{
    return a.assessment.answers == b.assessment.answers && a.assessment.score == b.assessment.score;
}

template <typename Answers>
int neither_y_nor_n(const Answers& answers)
{
    return static_cast<int>(std::count_if(answers.begin(), answers.end(), [](char a) {
        return a != yes_answer && a != no_answer && a != unread_answer;
    }));
}

template <typename Answers>
int not_given(const Answers& answers)
{
    return static_cast<int>(std::count(answers.begin(), answers.end(), unread_answer));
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
    if (problems.answers_not_given > 0) {
        names += names.empty() ? "" : ";";
        names += "answers not given";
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

std::string skipped_line(const SkippedBytes& skipped)
{
    const std::string bytes =
        "bytes " + std::to_string(skipped.offset) + "-" + std::to_string(skipped.offset + skipped.size - 1);
    switch (skipped.kind) {
    case SkippedBytes::Kind::not_a_report: return bytes + " are not a report; skipped";
    case SkippedBytes::Kind::second_block_alone: return bytes + " are a second block without its first; skipped";
    case SkippedBytes::Kind::line_ends: break;
    }
    invariant_broken("line ends alone are never said");
}

std::string problem_line(const ReportProblem& problem)
{
    return "report " + std::to_string(problem.report) + ": " + problem.text;
}

ReportReader::ReportReader(ByteSource source, bool keep_bytes, CalendarDate clock_today, FirstChecksums checksums)
    : blocks_(std::move(source), keep_bytes, checksums), clock_today_(clock_today)
{
}

std::uint64_t ReportReader::checksum_of(std::uint64_t serial)
{
    Slot& first = slot(serial);
    if (unhashed_ == serial) {
        first.checksum = blocks_.held_first_checksum();
        unhashed_.reset();
    }
    return first.checksum;
}

// Once a block after the newest first block is placed, that first block is
// hashed if it still waits, and its bytes need not be held.
void ReportReader::hash_newest_if_waiting()
{
    if (unhashed_ && slot(*unhashed_).waiting) {
        checksum_of(*unhashed_);
    }
    unhashed_.reset();
    blocks_.let_go_of_first_block();
}

void ReportReader::place(SkippedBytes skipped)
{
    slots_.emplace_back().event = skipped;
}

void ReportReader::index_newest()
{
    if (newest_first_ && slot(*newest_first_).waiting) {
        Slot& newest = slot(*newest_first_);
        const Assessment& a = std::get<Report>(newest.event).assessment;
        newest.pairing_hash = pairing_hash(a.client, early_remission_shown_for(a.score));
        waiting_[newest.pairing_hash].push_back(*newest_first_);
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
    slot.checksum = first.checksum;
    slot.waiting = true;
    if (blocks_.checksums() == FirstChecksums::when_asked) {
        blocks_.hold_first_block(report.offset, report.size);
        if (report.size <= longest_unhashed_first) {
            unhashed_ = newest_first_;
        } else {
            // Held while the next block is read, a long block would take its
            // memory twice: it is hashed while it is at hand.
            slot.checksum = blocks_.held_first_checksum();
            blocks_.let_go_of_first_block();
        }
    }
    ++waiting_count_;
}

// The waiting first blocks a second block naming its client may belong to,
// oldest first: the same four words, a score its form fits, and the checksum
// its credit carries, if any.
const std::vector<std::uint64_t>& ReportReader::named_firsts(const SecondBlock& second)
{
    const auto named = [&](std::uint64_t serial) {
        const Report& r = report(serial);
        return same_four_words(r.assessment.client, second.client) &&
               early_remission_shown_for(r.assessment.score) == second.early_remission_shown &&
               (second.credit != CreditForm::checksum || checksum_of(serial) == second.first_checksum);
    };
    std::vector<std::uint64_t>& found = named_;
    found.clear();
    const bool newest_waits = newest_first_ && slot(*newest_first_).waiting;
    if (newest_waits && waiting_count_ == 1) {
        // Runs one after another: no index to look in.
        if (named(*newest_first_)) {
            found.push_back(*newest_first_);
        }
        return found;
    }
    index_newest();
    const auto waiting = waiting_.find(pairing_hash(second.client, second.early_remission_shown));
    if (waiting != waiting_.end()) {
        std::copy_if(waiting->second.begin(), waiting->second.end(), std::back_inserter(found), named);
    }
    return found;
}

ReportReader::Pairing ReportReader::by_name(const SecondBlock& second)
{
    const std::vector<std::uint64_t>& found = named_firsts(second);
    if (found.empty()) {
        return {};
    }
    const Report& oldest = report(found.front());
    bool certain = std::all_of(found.begin(), found.end(),
                               [&](std::uint64_t serial) { return same_first_block(report(serial), oldest); });
    // A checksum names its first block's bytes: an earlier second block that
    // went astray does not make it less certain.
    if (second.credit == CreditForm::naming) {
        certain = certain && std::none_of(found.begin(), found.end(),
                                          [&](std::uint64_t serial) { return slot(serial).ambiguous; });
    }
    if (!certain) {
        for (const std::uint64_t serial : found) {
            slot(serial).ambiguous = true;
        }
    }
    return {found.front(), certain};
}

// The first block directly before the second block, when it is waiting and
// its score fits; certain only when no other first block waits, and the next
// block is no second block that could be its own.
ReportReader::Pairing ReportReader::by_order(const SecondBlock& second)
{
    if (last_ != Kind::first || !newest_first_ || !slot(*newest_first_).waiting) {
        return {};
    }
    const std::uint64_t serial = *newest_first_;
    if (early_remission_shown_for(report(serial).assessment.score) != second.early_remission_shown) {
        return {};
    }
    if (!ahead_) {
        ahead_ = blocks_.next();
    }
    const bool certain = waiting_count_ == 1 && !slot(serial).ambiguous &&
                         !(ahead_ != nullptr && std::holds_alternative<SecondBlock>(*ahead_));
    if (!certain) {
        index_newest();
        for (auto& [hash, serials] : waiting_) {
            for (const std::uint64_t other : serials) {
                slot(other).ambiguous = true;
            }
        }
    }
    return {serial, certain};
}

void ReportReader::stop_waiting(std::uint64_t serial)
{
    Slot& stopped = slot(serial);
    stopped.waiting = false;
    --waiting_count_;
    if (newest_first_ == serial) {
        newest_first_.reset();
        return;
    }
    const auto found = waiting_.find(stopped.pairing_hash);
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
    const Pairing pairing = second.credit == CreditForm::plain ? by_order(second) : by_name(second);
    if (!pairing.serial) {
        place(SkippedBytes{second.offset, second.size, SkippedBytes::Kind::second_block_alone});
        return;
    }
    stop_waiting(*pairing.serial);
    Report& paired = report(*pairing.serial);
    paired.second_offset = second.offset;
    paired.second_size = second.size;
    paired.bytes += second.bytes;
    if (pairing.certain) {
        paired.status = ReportStatus::complete;
        paired.assessment.specifier_answers = second.answers;
    } else {
        paired.status = ReportStatus::specifiers_uncertain;
    }
}

// Reads one block and puts it in its place; false at the end of the record.
bool ReportReader::advance()
{
    RecordItem* const item = ahead_ != nullptr ? ahead_ : blocks_.next();
    ahead_ = nullptr;
    if (!item) {
        return false;
    }
    Kind kind = Kind::skipped;
    if (auto* first = std::get_if<FirstBlock>(&*item)) {
        read_to_ = first->offset + first->size;
        hash_newest_if_waiting();
        place_first(std::move(*first));
        kind = Kind::first;
    } else if (auto* second = std::get_if<SecondBlock>(&*item)) {
        read_to_ = second->offset + second->size;
        place_second(*second);
        hash_newest_if_waiting();
        kind = Kind::second;
    } else {
        const auto& skipped = std::get<SkippedBytes>(*item);
        read_to_ = skipped.offset + skipped.size;
        if (skipped.kind == SkippedBytes::Kind::line_ends) {
            return true;
        }
        hash_newest_if_waiting();
        place(skipped);
    }
    last_ = kind;
    return true;
}

// Hands on, in order, what can no longer change: a first block that waited
// too long, or waits at the end of the record, has no second block.
void ReportReader::settle(bool at_end)
{
    while (!slots_.empty()) {
        Slot& front = slots_.front();
        if (front.waiting) {
            const Report& waiting = std::get<Report>(front.event);
            const bool waited_too_long = reports_ - waiting.number > waiting_limit_reports ||
                                         read_to_ - (waiting.offset + waiting.size) > waiting_limit_bytes;
            if (!at_end && !waited_too_long) {
                return;
            }
            stop_waiting(front_serial_);
            std::get<Report>(front.event).status = ReportStatus::no_specifier_block;
        }
        if (unhashed_ == front_serial_) {
            unhashed_.reset();  // it waits no more: its checksum is never asked for
        }
        if (auto* report = std::get_if<Report>(&front.event)) {
            finish(*report);
        } else {
            ready_.push_back(std::move(front.event));
        }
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
    int unread = not_given(a.answers);
    if (report.status == ReportStatus::complete) {
        odd += neither_y_nor_n(a.specifier_answers);
        unread += not_given(a.specifier_answers);
    }
    const int yes = criteria_answered_yes(a);
    report.problems.answers_neither_y_nor_n = odd;
    report.problems.answers_not_given = unread;
    report.problems.score_differs_from_answers = a.score != yes;
    report.problems.findings = screening_findings(a, clock_today_, report.status == ReportStatus::complete);
    if (sound(report)) {
        ready_.push_back(std::move(report));
        return;
    }
    std::vector<ReportProblem> problems;
    const auto said = [&](std::string text) { problems.push_back(ReportProblem{report.number, std::move(text)}); };
    if (odd > 0) {
        said(std::to_string(odd) + (odd == 1 ? " answer is" : " answers are") + " neither y nor n");
    }
    if (unread > 0) {
        said(std::to_string(unread) + (unread == 1 ? " answer was" : " answers were") + " not given");
    }
    if (a.score != yes) {
        said("score " + std::to_string(a.score) + " but " + std::to_string(yes) + " criteria answered y");
    }
    report.problems.findings.for_each([&](Finding finding) { said(finding_line(finding, a, clock_today_)); });
    if (report.status != ReportStatus::complete) {
        said(std::string(status_name(report.status)));
    }
    ready_.push_back(std::move(report));
    for (ReportProblem& problem : problems) {
        ready_.push_back(std::move(problem));
    }
}

ReportEvent* ReportReader::next()
{
    if (handed_on_) {
        ready_.pop_front();
        handed_on_ = false;
    }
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
        return nullptr;
    }
    handed_on_ = true;
    return &ready_.front();
}

}  // namespace aud
