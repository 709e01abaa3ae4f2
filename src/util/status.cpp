/*
 * Builds failures from the system's errno text and adds context in front or behind, leaving an ok
 * status as it is.
 */
#include "util/status.h"

#include <system_error>

namespace aud {

Status Status::from_errno(int error_number)
{
    return error(std::generic_category().message(error_number));
}

Status Status::within(std::string_view context) const
{
    if (ok()) {
        return *this;
    }
    // For example, "Permission denied" within "cannot write" becomes "cannot write: Permission
    // denied".
    return error(std::string(context) + ": " + message_);
}

Status Status::adding(std::string_view more) const
{
    if (ok()) {
        return *this;
    }
    return error(message_ + std::string(more));
}

}  // namespace aud
