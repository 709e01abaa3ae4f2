// What the tests of the export program share: the CSV header, the golden
// reports' rows and blocks, and records made of them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/files.h"

namespace aud::test {

inline const std::string header =
    "report,offset,date,first_name,last_name,date_of_birth,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,"
    "severity,dsm5_code,icd10cm_code,s1,s2,s3,specifiers,status,problems\n";

// Where each report of a record begins: its first block opens with the
// client line.
inline std::vector<std::size_t> report_offsets(const std::string& record)
{
    std::vector<std::size_t> offsets;
    for (std::size_t at = record.find("FIRST NAME:  "); at != std::string::npos;
         at = record.find("FIRST NAME:  ", at + 1)) {
        offsets.push_back(at);
    }
    return offsets;
}

// Records put together from whole blocks of the golden sessions, and broken.
struct Blocks {
    std::string typical_1, typical_2, all_no_1, all_no_2;
};

inline Blocks golden_blocks()
{
    const std::string typical = golden("typical.record");
    const std::string all_no = golden("all_no.record");
    const std::size_t t = typical.find("\n\nADDITIONAL");
    const std::size_t a = all_no.find("\n\nADDITIONAL");
    return {typical.substr(0, t), typical.substr(t), all_no.substr(0, a), all_no.substr(a)};
}

// The same two reports as written before the credit named the client.
inline Blocks plain_credit_blocks()
{
    const std::string record = golden("plain_credit.record");
    const std::size_t t = record.find("\n\nADDITIONAL");
    const std::size_t a1 = record.find("FIRST NAME:", t);
    const std::size_t a = record.find("\n\nADDITIONAL", a1);
    return {record.substr(0, t), record.substr(t, a1 - t), record.substr(a1, a - a1), record.substr(a)};
}

inline const std::string typical_row = "13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,";
inline const std::string all_no_row = "01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,";

// The names in a folder, sorted: a replacement left behind shows here.
inline std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whole reports, the typical and the all-no one by turns, to at least `size` bytes.
inline std::string record_of_at_least(std::size_t size)
{
    const std::string pair = golden("typical.record") + golden("all_no.record");
    std::string record;
    while (record.size() < size) {
        record += pair;
    }
    return record;
}

}  // namespace aud::test
