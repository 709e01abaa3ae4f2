// A client's first, latest and before-latest screening kept as screenings
// arrive in file order.
#include "history/clients.h"

#include <gtest/gtest.h>

namespace {

aud::ListedScreening screening(std::uint64_t report, const std::string& date, int score, std::size_t file = 0)
{
    return {.time = {.date = aud::calendar_date(date), .report = report, .file = file}, .date = date, .score = score};
}

struct OrderCase {
    aud::ListedScreening earlier, later;
};

TEST(ScreeningTime, OrdersByDateThenFileOrderWithDatesThatAreNotRealLast)
{
    const OrderCase cases[] = {
        {screening(2, "31/12/2025", 0), screening(1, "01/01/2026", 0)},  // date first, not file order
        {screening(1, "05/03/2026", 0), screening(2, "05/03/2026", 0)},  // one day: file order
        {screening(9, "01/01/2099", 0), screening(1, "31/02/2026", 0)},  // a date that is not real last
        {screening(1, "3/4/2026", 0), screening(2, "99/99/9999", 0)},    // and among those, file order
        {screening(2, "10/09/2026", 0), screening(1, "09/10/2026", 0)},  // DD/MM, not bytes
        {screening(7, "05/03/2026", 0, 0), screening(1, "05/03/2026", 0, 1)},  // one day: the files in order
        {screening(7, "31/02/2026", 0, 0), screening(1, "99/99/9999", 0, 1)},  // and so for dates not real
    };
    for (const OrderCase& c : cases) {
        EXPECT_TRUE(c.earlier.time < c.later.time) << c.earlier.date << " " << c.later.date;
        EXPECT_FALSE(c.later.time < c.earlier.time) << c.earlier.date << " " << c.later.date;
    }
}

TEST(ListedClient, KeepsTheFirstTheLatestAndTheOneBeforeInTimeOrder)
{
    aud::ListedClient listed;
    listed.add(screening(1, "15/03/2026", 5));
    EXPECT_EQ(listed.first.date, "15/03/2026");
    EXPECT_EQ(listed.latest.date, "15/03/2026");
    EXPECT_FALSE(listed.before_latest);

    listed.add(screening(2, "13/12/2025", 3));  // earlier than all so far
    listed.add(screening(3, "01/06/2026", 2));  // the latest
    listed.add(screening(4, "10/01/2026", 4));  // in between
    EXPECT_EQ(listed.screenings, 4u);
    EXPECT_EQ(listed.first.date, "13/12/2025");
    EXPECT_EQ(listed.latest.date, "01/06/2026");
    ASSERT_TRUE(listed.before_latest);
    EXPECT_EQ(listed.before_latest->date, "15/03/2026");
    EXPECT_EQ(listed.before_latest->score, 5);

    listed.add(screening(5, "01/06/2026", 7));  // the same day, later in the file
    EXPECT_EQ(listed.latest.score, 7);
    EXPECT_EQ(listed.before_latest->score, 2);
    listed.add(screening(6, "1/6/2026", 1));  // not a real date: after all
    EXPECT_EQ(listed.latest.date, "1/6/2026");
    EXPECT_EQ(listed.before_latest->score, 7);
    EXPECT_EQ(listed.first.date, "13/12/2025");
}

}  // namespace
