#pragma once

#include <string>
#include <string_view>

#include "dsm5/assessment.h"

namespace aud {

// The two blocks of one report, byte for byte as the record holds them. The
// first block follows the diagnosis (client, answers, score, band); the
// second follows the specifier questions (their answers and the credit).
std::string first_block_text(const Assessment& assessment);
std::string second_block_text(const Assessment& assessment);

// The forms the credit that ends a second block has had, newest first. The
// record writer writes the newest, the checksum credit: it names the client
// with the four words as read and carries the checksum of the block's own
// first block, "(recorded by aud-screen for Jane Doe, born 01/02/1980,
// screened 13/12/2026, first block 0123456789abcdef)". Records written
// before hold the others, which are read back: the naming credit, naming the
// client without a checksum, and the plain credit, naming nobody,
// "(recorded by aud-screen)".
enum class CreditForm { checksum, naming, plain };

// The second block with the credit of the given form; `first_checksum` is the
// checksum that the newest form shows, as the credit shows it.
std::string second_block_text(const Assessment& assessment, CreditForm form, std::string_view first_checksum = {});

}  // namespace aud
