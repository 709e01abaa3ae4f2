#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/client_index.h"
#include "history/screening_time.h"
#include "record/report_reader.h"

namespace aud {

ClientKey client_of(const Report& report);

// A client as the error lines name one: "Doe Jane born 01/02/1980".
std::string shown_client(const ClientKey& client);

// What the client list shows of one screening.
struct ListedScreening {
    ScreeningTime time;
    std::string date;  // as recorded
    int score = 0;
    bool sound = true;  // complete and without problems
};

// One client's screenings, as few as the list needs: how many, and the
// first, the latest and the one before the latest in time order.
struct ListedClient {
    std::uint64_t screenings = 0;
    ListedScreening first;
    ListedScreening latest;
    std::optional<ListedScreening> before_latest;

    void add(const ListedScreening& screening);
};

// Every client of a record once, whatever the number of reports: memory grows
// with the number of clients only.
class ClientList {
public:
    // A report of the `file`th record read (0 for the first).
    void add(const Report& report, std::size_t file = 0);

    // Every client in key order.
    std::vector<std::pair<const ClientKey*, const ListedClient*>> clients() const { return clients_.in_order(); }

private:
    ClientIndex<ListedClient> clients_;
};

// The list as aligned columns under a header line, one line per client in
// key order: last name, first name, date of birth, screenings, first and
// latest date, latest score and severity, the change of score since the
// screening before the latest ("+2", "-3", "0"; blank with one screening),
// and "no" under "sound" when the latest screening is not sound.
std::string client_list_text(const ClientList& list);

// A recorded date as the tables show it: the word, and " date?" after it
// when it is not a real date.
std::string date_cell(const std::string& date, const ScreeningTime& time);

// The severity band's name of a score ("none", "mild", ...); empty for a
// score no band holds.
std::string severity_name(int score);

}  // namespace aud
