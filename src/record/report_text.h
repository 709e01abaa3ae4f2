#pragma once

#include <string>

#include "dsm5/assessment.h"

namespace aud {

// The two blocks of one report, byte for byte as the record holds them. The
// first block follows the diagnosis (client, answers, score, band); the
// second follows the specifier questions (their answers and the credit).
std::string first_block_text(const Assessment& assessment);
std::string second_block_text(const Assessment& assessment);

// The second block as records written before its credit named the client
// end it: "(recorded by aud-screen)". Written no more, still read back.
std::string earlier_second_block_text(const Assessment& assessment);

}  // namespace aud
