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

}  // namespace aud
