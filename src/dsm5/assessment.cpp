#include "dsm5/assessment.h"

#include "util/text.h"

namespace aud {

std::string shown_answer(char answer)
{
    const auto byte = static_cast<unsigned char>(answer);
    if (byte >= 0x21 && byte <= 0x7e) {
        return std::string(1, answer);
    }
    return hex_byte(byte);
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
