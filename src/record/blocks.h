#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dsm5/assessment.h"
#include "record/report_text.h"

namespace aud {

// A first block read back: client details, criterion answers and the score,
// as recorded.
struct FirstBlock {
    // Made with its fields' initializers alone: a reader makes one for each
    // place it tries, and a type without a constructor of its own would be
    // zeroed whole first.
    FirstBlock() {}

    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string bytes;      // the block as it stands in the record, when kept
    Assessment assessment;  // its specifier answers are never read
    // Of its LF form, as its second block's credit shows it; 0 where the
    // reader hashes the block only when a credit's checksum is compared.
    std::uint64_t checksum = 0;
};

// The four words a second block names its client with, as views into the
// reader's buffer: valid until the reader reads on (its next `next()` or
// `shed()`), so that a long name is never held twice.
struct NamedClient {
    std::string_view today;  // the screening date
    std::string_view first_name;
    std::string_view last_name;
    std::string_view date_of_birth;
};

// A second block read back. Its credit names the client with the four words
// of the first block and carries that block's checksum, except in records
// written before it did.
struct SecondBlock {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string bytes;  // the block as it stands in the record, when kept
    bool early_remission_shown = false;  // written for a score below 1
    std::array<char, specifier_count> answers{};
    CreditForm credit = CreditForm::plain;
    NamedClient client;  // when it names the client
    std::uint64_t first_checksum = 0;  // when it carries the checksum
};

}  // namespace aud
