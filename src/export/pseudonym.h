#pragma once

#include <cstddef>
#include <string>

#include "dsm5/assessment.h"
#include "export/key_file.h"

namespace aud {

// What a clinic's key makes of a client, the same in every export and every
// record file with that key, and nothing that can be worked back to the
// client without it. The client is their three words as recorded (first
// name, last name, date of birth), byte for byte: a name typed another way
// is another client. Each value is an HMAC-SHA-256 under the key of a label
// of its own and the three words, each word after its length, so that no two
// clients and no two values share an input.

// Hex digits of a pseudonym: 64 bits, so that among a million clients two
// share a pseudonym with a chance of about 3 in 100 million.
inline constexpr std::size_t pseudonym_digits = 16;

// The client's pseudonym: `pseudonym_digits` lower-case hex digits.
std::string client_pseudonym(const Key& key, const ClientDetails& client);

// Days, 0 to 364, by which the client's screening dates are moved back. It
// comes from its own label, so that the pseudonym tells nothing about it.
int client_date_shift(const Key& key, const ClientDetails& client);

}  // namespace aud
