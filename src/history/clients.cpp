/*
 * Folds reports into one summary per client and renders them as a table. ClientList::add turns
 * each report into a ListedScreening and passes it to the ListedClient that the ClientIndex keeps
 * for that client's recorded words. ListedClient::add keeps only a count and three screenings
 * chosen by ScreeningTime, so memory does not grow with the number of reports. client_list_text
 * then walks the clients in key order and derives the change column from the latest and
 * before-latest scores.
 */
#include "history/clients.h"

#include <vector>

#include "dsm5/severity.h"
#include "history/columns.h"
#include "util/text.h"

namespace aud {

ClientKey client_of(const Report& report)
{
    return key_of(report.assessment.client);
}

std::string shown_client(const ClientKey& client)
{
    return shown_text(client.last_name) + " " + shown_text(client.first_name) + " born " +
           shown_text(client.date_of_birth);
}

void ListedClient::add(const ListedScreening& screening)
{
    // The first screening is both first and latest, with nothing before the latest yet.
    if (screenings++ == 0) {
        first = screening;
        latest = screening;
        return;
    }
    if (screening.time < first.time) {
        first = screening;
    }
    // Example with times 5, 3, 8: after 5, first and latest are 5; 3 becomes first and, not being
    // later than the latest, before_latest; 8 then moves 5 into before_latest and becomes latest.
    // A time equal to the latest goes to the else branch.
    if (latest.time < screening.time) {
        before_latest = std::move(latest);
        latest = screening;
    } else if (!before_latest || before_latest->time < screening.time) {
        before_latest = screening;
    }
}

void ClientList::add(const Report& report, std::size_t file)
{
    const Assessment& a = report.assessment;
    ListedScreening screening{.time = {.date = calendar_date(a.client.today), .report = report.number, .file = file},
                               .date = a.client.today,
                               .score = a.score,
                               .sound = sound(report)};
    // The index makes an empty ListedClient on a client's first report; the reference it returns
    // is used at once, before any other client is made.
    clients_[a.client].add(screening);
}

std::string date_cell(const std::string& date, const ScreeningTime& time)
{
    return shown_text(date) + (time.date ? "" : " date?");
}

std::string severity_name(int score)
{
    const std::optional<SeverityBand> band = band_for(score);
    return band ? std::string(band->name) : std::string();
}

std::string client_list_text(const ClientList& list)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"last name", "first name", "date of birth", "screenings", "first", "latest", "score", "severity",
                    "change", "sound"});
    for (const auto& [key, entry] : list.clients()) {
        const ClientKey& client = *key;
        const ListedClient& listed = *entry;
        std::string change;
        if (listed.before_latest) {
            // The subtraction is done in long long, so two extreme int scores cannot overflow it.
            const long long difference =
                static_cast<long long>(listed.latest.score) - listed.before_latest->score;
            change = std::to_string(difference);
            // Only a positive change needs a sign added: to_string already gives "-3" and "0".
            if (difference > 0) {
                change.insert(change.begin(), '+');
            }
        }
        rows.push_back({shown_text(client.last_name), shown_text(client.first_name),
                        shown_text(client.date_of_birth), std::to_string(listed.screenings),
                        date_cell(listed.first.date, listed.first.time),
                        date_cell(listed.latest.date, listed.latest.time), std::to_string(listed.latest.score),
                        severity_name(listed.latest.score), change, listed.latest.sound ? "" : "no"});
    }
    return aligned_columns(rows, {Align::left, Align::left, Align::left, Align::right, Align::left, Align::left,
                                  Align::right, Align::left, Align::right, Align::left});
}

}  // namespace aud
