#include "dsm5/assessment.h"

namespace aud {

std::string shown_answer(char answer)
{
    const auto byte = static_cast<unsigned char>(answer);
    if (byte >= 0x21 && byte <= 0x7e) {
        return std::string(1, answer);
    }
    constexpr char hex[] = "0123456789abcdef";
    return {'\\', 'x', hex[byte >> 4], hex[byte & 0xf]};
}

std::string shown_typed_word(std::string_view word)
{
    std::string shown;
    for (const char c : word) {
        shown += shown_answer(c);
    }
    return shown;
}

}  // namespace aud
