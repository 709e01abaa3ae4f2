// The export program on records written by runs at once, and while they append.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::export_record;
using aud::test::header;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::report_offsets;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

// A run of the real program whose answers are given step by step over a pipe.
class PipedRun {
public:
    explicit PipedRun(const TempDir& dir)
        : record_(dir / "etohdsmv.txt"), run_(dir.path(), AUD_SCREEN_BINARY, {}, (dir / "console.txt").string())
    {
    }
    ~PipedRun() { finish(); }
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;

    // Gives `answers` and waits until the run has appended its next block.
    void block(const std::string& answers)
    {
        // A missing record counts as empty: the run creates it before it
        // appends the block.
        const auto before = std::max(size(), 0LL);
        run_.feed(answers);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (size() <= before && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GT(size(), before) << "the run appended no block";
    }
    int finish()
    {
        run_.feed("\n");
        run_.end_feed();
        const int raw = run_.wait();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    long long size() const
    {
        struct stat st {};
        return stat(record_.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

    std::filesystem::path record_;
    aud::test::FedRun run_;
};

struct Client {
    std::string words;         // date, first name, last name, date of birth
    std::string criteria;      // the eleven answers
    std::string specifiers;    // the three answers
    std::string row;           // "@" for the report number and offset
};

// Real dates, and specifier answers that tell each client's apart (early
// remission answered only where it is asked).
const Client clients[] = {
    {"01/03/2026 A0 B0 01/01/1970\n", "y y y y n n n n n n n\n", "n y y\n",
     "@,01/03/2026,A0,B0,01/01/1970,y,y,y,y,n,n,n,n,n,n,n,4,moderate,303.90,F10.20,n,y,y,"
     "sustained remission;controlled environment,complete,"},
    {"02/03/2026 A1 B1 01/01/1971\n", "y y n n n n n n n n n\n", "n y n\n",
     "@,02/03/2026,A1,B1,01/01/1971,y,y,n,n,n,n,n,n,n,n,n,2,mild,305.00,F10.10,n,y,n,sustained remission,complete,"},
    {"03/03/2026 A2 B2 01/01/1972\n", "n n n n n n n n n n n\n", "n n y\n",
     "@,03/03/2026,A2,B2,01/01/1972,n,n,n,n,n,n,n,n,n,n,n,0,none,,,n,n,y,controlled environment,complete,"},
    {"04/03/2026 A3 B3 01/01/1973\n", "y y y y y y y n n n n\n", "n n n\n",
     "@,04/03/2026,A3,B3,01/01/1973,y,y,y,y,y,y,y,n,n,n,n,7,severe,303.90,F10.20,n,n,n,,complete,"},
    {"01/03/2026 A4 B4 01/01/1974\n", "n n n n n n n n n n n\n", "y y n\n",
     "@,01/03/2026,A4,B4,01/01/1974,n,n,n,n,n,n,n,n,n,n,n,0,none,,,y,y,n,early remission;sustained remission,complete,"},
};

// Each client's row, numbered in the order their first blocks were written.
std::string rows_in_order(const std::vector<std::size_t>& first_blocks, const std::vector<std::size_t>& offsets)
{
    std::string rows = header;
    for (std::size_t i = 0; i < first_blocks.size(); ++i) {
        std::string row = clients[first_blocks[i]].row;
        row.replace(0, 1, std::to_string(i + 1) + "," + std::to_string(offsets[i]));
        rows += row + "\n";
    }
    return rows;
}

TEST(ExportConcurrentRuns, FourRunsInterleavedAreEachPairedWithTheirOwnSpecifiers)
{
    TempDir dir;
    PipedRun r0(dir), r1(dir), r2(dir), r3(dir);
    // F0 F1 S0 F2 S1 F3 S2 S3
    r0.block(clients[0].words + clients[0].criteria);
    r1.block(clients[1].words + clients[1].criteria);
    r0.block(clients[0].specifiers);
    r2.block(clients[2].words + clients[2].criteria);
    r1.block(clients[1].specifiers);
    r3.block(clients[3].words + clients[3].criteria);
    r2.block(clients[2].specifiers);
    r3.block(clients[3].specifiers);
    for (PipedRun* r : {&r0, &r1, &r2, &r3}) {
        EXPECT_EQ(r->finish(), 0);
    }
    const ProgramRun exported = export_record(dir);
    EXPECT_EQ(exported.out, rows_in_order({0, 1, 2, 3}, report_offsets(read_file(dir / "etohdsmv.txt"))));
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.status, 0);
}

TEST(ExportConcurrentRuns, RunsInARandomStaggerAreEachPairedWithTheirOwnSpecifiers)
{
    std::mt19937 random(14);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        std::vector<std::unique_ptr<PipedRun>> runs;
        std::vector<int> steps_done(std::size(clients), 0);
        std::vector<std::size_t> steps;  // each client twice, in a random order
        for (std::size_t c = 0; c < std::size(clients); ++c) {
            runs.push_back(std::make_unique<PipedRun>(dir));
            steps.insert(steps.end(), {c, c});
        }
        std::shuffle(steps.begin(), steps.end(), random);
        for (const std::size_t c : steps) {
            if (steps_done[c]++ == 0) {
                runs[c]->block(clients[c].words + clients[c].criteria);
            } else {
                runs[c]->block(clients[c].specifiers);
            }
        }
        for (auto& run : runs) {
            EXPECT_EQ(run->finish(), 0);
        }
        // The reports are numbered in the order their first blocks stand in
        // the record, whichever order the runs were started in (a loaded
        // machine may let one run's block in before another's): each first
        // block names its client "A<n>".
        const std::string record = read_file(dir / "etohdsmv.txt");
        const std::vector<std::size_t> offsets = report_offsets(record);
        std::vector<std::size_t> first_blocks;
        for (const std::size_t offset : offsets) {
            const std::size_t name = offset + std::string_view("FIRST NAME:  A").size();
            ASSERT_LT(name, record.size());
            first_blocks.push_back(static_cast<std::size_t>(record[name] - '0'));
        }
        std::vector<std::size_t> each_once = first_blocks;
        std::sort(each_once.begin(), each_once.end());
        ASSERT_EQ(each_once, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << record;
        const ProgramRun exported = export_record(dir);
        EXPECT_EQ(exported.out, rows_in_order(first_blocks, offsets));
        EXPECT_EQ(exported.err, "");
        EXPECT_EQ(exported.status, 0);
    }
}

// Runs of one client on one day: the same four words, a score of the same
// form, other answers.
const Client one_client[] = {
    {"13/12/2026 Jane Doe 01/02/1980\n", "y y n y n n n n n n n\n", "n n y\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,n,y,controlled environment,"
     "complete,"},
    {"13/12/2026 Jane Doe 01/02/1980\n", "y y y y y y y n n n n\n", "n y n\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,y,y,y,y,y,y,y,n,n,n,n,7,severe,303.90,F10.20,n,y,n,sustained remission,"
     "complete,"},
    {"13/12/2026 Jane Doe 01/02/1980\n", "n y n n n n n n n n n\n", "n n n\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,n,y,n,n,n,n,n,n,n,n,n,1,none,,,n,n,n,,complete,"},
    // The first run's first block again, with other specifiers.
    {"13/12/2026 Jane Doe 01/02/1980\n", "y y n y n n n n n n n\n", "n y y\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,y,y,"
     "sustained remission;controlled environment,complete,"},
};

// Drives the runs of `runs` (indexes into one_client) block by block in the
// order of `steps` (each run's first step writes its first block), and
// gives the export's rows, each without its number and offset, in the order
// of the first blocks.
ProgramRun run_steps(const std::vector<std::size_t>& runs, const std::vector<std::size_t>& steps,
                     std::vector<std::string>& expected_rows)
{
    TempDir dir;
    std::vector<std::unique_ptr<PipedRun>> piped;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        piped.push_back(std::make_unique<PipedRun>(dir));
    }
    std::vector<int> done(runs.size(), 0);
    expected_rows.clear();
    for (const std::size_t r : steps) {
        const Client& c = one_client[runs[r]];
        if (done[r]++ == 0) {
            piped[r]->block(c.words + c.criteria);
            expected_rows.push_back(c.row.substr(1));
        } else {
            piped[r]->block(c.specifiers);
        }
    }
    for (auto& run : piped) {
        EXPECT_EQ(run->finish(), 0);
    }
    return export_record(dir);
}

std::vector<std::string> rows_without_numbers(const std::string& csv)
{
    std::vector<std::string> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        rows.push_back(line.substr(line.find(',', line.find(',') + 1)));
    }
    return rows;
}

// Two and three runs of one client on one day, in every order in which each
// run's first block comes before its second: each row carries its own run's
// specifiers, complete.
TEST(ExportConcurrentRuns, RunsOfOneClientOnOneDayInEveryOrderKeepTheirOwnSpecifiers)
{
    for (const std::vector<std::size_t>& runs : {std::vector<std::size_t>{0, 1}, std::vector<std::size_t>{0, 1, 2}}) {
        std::vector<std::size_t> steps;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            steps.insert(steps.end(), {r, r});
        }
        do {
            std::string order;
            for (const std::size_t r : steps) {
                order += std::to_string(r);
            }
            SCOPED_TRACE("steps " + order);
            std::vector<std::string> expected;
            const ProgramRun r = run_steps(runs, steps, expected);
            EXPECT_EQ(rows_without_numbers(r.out), expected);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        } while (std::next_permutation(steps.begin(), steps.end()));
    }
}

// Two runs whose first blocks are the same byte for byte may pair either
// way: the rows come out the same.
TEST(ExportConcurrentRuns, RunsWithTheSameFirstBlockGiveTheSameRowsInAnyOrder)
{
    std::vector<std::size_t> steps = {0, 0, 1, 1};
    do {
        SCOPED_TRACE(std::to_string(steps[0]) + std::to_string(steps[1]) + std::to_string(steps[2]) +
                     std::to_string(steps[3]));
        std::vector<std::string> expected;
        const ProgramRun r = run_steps({0, 3}, steps, expected);
        std::vector<std::string> rows = rows_without_numbers(r.out);
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(r.status, 0);
    } while (std::next_permutation(steps.begin(), steps.end()));
}

// An export reads a snapshot of the record taken between appends: a block
// being appended is in it whole or not at all.
TEST(ExportConcurrentRuns, AnExportWhileRunsAppendSeesOnlyWholeReports)
{
    TempDir dir;
    const std::string long_name(2000000, 'L');
    write_file(dir / "etohdsmv.txt", "");
    write_file(dir / "in.txt", "13/12/2026 " + long_name + " Doe 01/02/1980 y y n y n n n n n n n n n y\n\n");
    const std::string writer = "cd '" + dir.path().string() + "' && for i in 1 2 3 4 5 6 7 8 9 10 11 12; do '" AUD_SCREEN_BINARY "' < in.txt > console.txt; done; echo done";
    FILE* runs = popen(writer.c_str(), "r");
    ASSERT_NE(runs, nullptr);
    std::thread waiter([&] {
        char line[16];
        while (std::fgets(line, sizeof line, runs) != nullptr) {
        }
    });
    int exports = 0;
    std::string failures;
    // Exports until the runs are done: the writer's pipe says so when it closes.
    for (auto started = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - started < std::chrono::seconds(60); ++exports) {
        const ProgramRun r = export_record(dir);
        // The snapshot may fall between the two blocks of a run: then, and
        // only then, its last report has no second block yet.
        const auto rows = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - 1;
        const std::string last_waits =
            "aud-screen-export: etohdsmv.txt: report " + std::to_string(rows) + ": no specifier block\n";
        if (!((r.status == 0 && r.err.empty()) || (r.status == 1 && r.err == last_waits))) {
            failures += std::to_string(r.status) + ": " + r.err;
        }
        struct stat st {};
        if (stat((dir / "etohdsmv.txt").c_str(), &st) == 0 &&
            static_cast<std::size_t>(st.st_size) >= 12 * (2 * long_name.size())) {
            break;
        }
    }
    waiter.join();
    EXPECT_EQ(pclose(runs), 0);
    EXPECT_GT(exports, 3);
    EXPECT_EQ(failures, "");
}

}  // namespace
