/*
 * Turns one answer byte into its shown form by passing a one-byte view of it to `shown_bytes`.
 */
#include "dsm5/assessment.h"

#include "util/text.h"

namespace aud {

std::string shown_answer(char answer)
{
    return shown_bytes(std::string_view(&answer, 1));
}

}  // namespace aud
