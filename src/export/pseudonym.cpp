/*
 * Turns a clinic key and a client's three words into stable values. keyed_digest takes an
 * HMAC-SHA-256, under the key, of a label and the words, each word after its length.
 * client_pseudonym and client_date_shift each give their own label and read the leading bytes of
 * the digest.
 */
#include "export/pseudonym.h"

#include <nettle/hmac.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace aud {
namespace {

using Digest = std::array<std::uint8_t, SHA256_DIGEST_SIZE>;

// The length of a word as 8 bytes, most significant first.
void update_with_word(hmac_sha256_ctx& context, std::string_view word)
{
    std::array<std::uint8_t, 8> length{};
    std::uint64_t size = word.size();
    // Fills from the last byte back, 8 bits at a time: a length of 300 ends in the bytes 0x01
    // 0x2c.
    for (std::size_t i = length.size(); i-- > 0; size >>= 8) {
        length[i] = static_cast<std::uint8_t>(size & 0xff);
    }
    hmac_sha256_update(&context, length.size(), length.data());
    hmac_sha256_update(&context, word.size(), reinterpret_cast<const std::uint8_t*>(word.data()));
}

Digest keyed_digest(const Key& key, std::string_view label, const ClientDetails& client)
{
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, key.bytes.size(), reinterpret_cast<const std::uint8_t*>(key.bytes.data()));
    for (const std::string_view word : {label, std::string_view(client.first_name),
                                        std::string_view(client.last_name), std::string_view(client.date_of_birth)}) {
        update_with_word(context, word);
    }
    Digest digest{};
    hmac_sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

}  // namespace

std::string client_pseudonym(const Key& key, const ClientDetails& client)
{
    const Digest digest = keyed_digest(key, "aud-screen client pseudonym", client);
    std::string text;
    // Eight digest bytes for the 16 digits.
    for (std::size_t i = 0; i < pseudonym_digits / 2; ++i) {
        append_hex(text, digest[i]);
    }
    return text;
}

int client_date_shift(const Key& key, const ClientDetails& client)
{
    const Digest digest = keyed_digest(key, "aud-screen client date shift", client);
    std::uint64_t number = 0;
    // The first 8 digest bytes, read as one number, most significant first.
    for (std::size_t i = 0; i < 8; ++i) {
        number = number << 8 | digest[i];
    }
    // 2^64 is so much more than 365 that every shift is as likely as another.
    return static_cast<int>(number % 365);
}

}  // namespace aud
