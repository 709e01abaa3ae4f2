#include "record/report_reader.h"

#include <algorithm>

#include "dsm5/specifiers.h"

namespace aud {
namespace {

std::string byte_range(std::uint64_t offset, std::uint64_t size)
{
    return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

// The early-remission question is written for a score below 1 only.
bool fits(const FirstBlock& first, const SecondBlock& second)
{
    return second.early_remission_shown == question_shown(specifier_table()[0], first.assessment.score);
}

int criteria_answered_yes(const Assessment& assessment)
{
    return static_cast<int>(std::count(assessment.answers.begin(), assessment.answers.end(), yes_answer));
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
    return names;
}

ReportReader::ReportReader(ByteSource source) : blocks_(std::move(source)) {}

const RecordItem* ReportReader::peek(std::size_t ahead)
{
    while (ahead_.size() <= ahead) {
        std::optional<RecordItem> item = blocks_.next();
        if (!item) {
            return nullptr;
        }
        ahead_.push_back(std::move(*item));
    }
    return &ahead_[ahead];
}

RecordItem ReportReader::pop()
{
    RecordItem item = std::move(ahead_.front());
    ahead_.pop_front();
    return item;
}

Report ReportReader::report_from(FirstBlock first)
{
    Report report;
    report.number = ++reports_;
    report.offset = first.offset;
    report.size = first.size;
    report.bytes = std::move(first.bytes);
    report.assessment = std::move(first.assessment);
    return report;
}

// Settles the report's problems and queues a line for each, and for a status
// other than complete, to follow the report.
Report ReportReader::finished(Report report)
{
    const Assessment& a = report.assessment;
    const std::string which = "report " + std::to_string(report.number) + ": ";
    int odd = neither_y_nor_n(a.answers);
    if (report.status == ReportStatus::complete) {
        odd += neither_y_nor_n(a.specifier_answers);
    }
    report.problems.answers_neither_y_nor_n = odd;
    if (odd > 0) {
        queued_.push_back(RecordProblem{which + std::to_string(odd) + (odd == 1 ? " answer is" : " answers are") +
                                            " neither y nor n",
                                        0, 0});
    }
    const int yes = criteria_answered_yes(a);
    report.problems.score_differs_from_answers = a.score != yes;
    if (report.problems.score_differs_from_answers) {
        queued_.push_back(RecordProblem{
            which + "score " + std::to_string(a.score) + " but " + std::to_string(yes) + " criteria answered y", 0, 0});
    }
    if (report.status != ReportStatus::complete) {
        queued_.push_back(RecordProblem{which + std::string(status_name(report.status)), 0, 0});
    }
    return report;
}

std::optional<ReportEvent> ReportReader::next()
{
    if (!queued_.empty()) {
        ReportEvent event = std::move(queued_.front());
        queued_.pop_front();
        return event;
    }
    if (peek(0) == nullptr) {
        return std::nullopt;
    }
    RecordItem item = pop();
    if (const auto* skipped = std::get_if<SkippedBytes>(&item)) {
        last_ = Kind::skipped;
        return RecordProblem{byte_range(skipped->offset, skipped->size) + " are not a report; skipped",
                             skipped->offset, skipped->size};
    }
    if (const auto* orphan = std::get_if<SecondBlock>(&item)) {
        last_ = Kind::second;
        return RecordProblem{byte_range(orphan->offset, orphan->size) + " are a second block without its first; skipped",
                             orphan->offset, orphan->size};
    }
    auto& first = std::get<FirstBlock>(item);
    const bool follows_a_first_block = last_ == Kind::first;
    const auto* second = peek(0) != nullptr ? std::get_if<SecondBlock>(peek(0)) : nullptr;
    if (second == nullptr || !fits(first, *second)) {
        last_ = Kind::first;
        Report report = report_from(std::move(first));
        report.status = ReportStatus::no_specifier_block;
        return finished(std::move(report));
    }
    const SecondBlock paired = std::get<SecondBlock>(pop());
    last_ = Kind::second;
    const bool followed_by_a_second_block = peek(0) != nullptr && std::holds_alternative<SecondBlock>(*peek(0));
    Report report = report_from(std::move(first));
    report.size += paired.size;
    report.bytes += paired.bytes;
    if (follows_a_first_block || followed_by_a_second_block) {
        report.status = ReportStatus::specifiers_uncertain;
    } else {
        report.assessment.specifier_answers = paired.answers;
    }
    return finished(std::move(report));
}

}  // namespace aud
