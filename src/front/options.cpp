/*
 * Reads the next option through getopt_long with getopt's own printing turned off, and words any
 * error into `error` itself. The element just passed over tells a long option from a short one.
 * optopt and the long option table then name what was wrong.
 */
#include "front/options.h"

#include <string_view>

#include "util/text.h"

namespace aud {
namespace {

// The long option whose val is `value` and that sets no flag, or null. It names a known long
// option from optopt.
const option* long_option_with_value(const option* long_options, int value)
{
    for (const option* o = long_options; o->name != nullptr; ++o) {
        if (o->flag == nullptr && o->val == value) {
            return o;
        }
    }
    return nullptr;
}

// A long option that matched none, or more than one by its first letters.
std::string unmatched_long_option(std::string_view given, const option* long_options)
{
    // The name between "--" and any '='. For "--fo=1" it is "fo"; without '=' the substring runs
    // to the end.
    const std::string_view name = given.substr(2, given.find('=') - 2);
    std::string possibilities;
    int matches = 0;
    for (const option* o = long_options; o->name != nullptr; ++o) {
        if (std::string_view(o->name).substr(0, name.size()) == name) {
            possibilities += " '--" + std::string(o->name) + "'";
            ++matches;
        }
    }
    if (matches > 1) {
        return "option '--" + std::string(name) + "' is ambiguous; possibilities:" + possibilities;
    }
    return "unrecognized option '" + shown_text(given) + "'";
}

}  // namespace

int next_option(int argc, char** argv, const std::string& short_options, const option* long_options,
                std::string& error)
{
    // Setting opterr to 0 stops getopt_long from printing. The ':' put in front makes a missing
    // argument come back as ':' rather than '?'.
    opterr = 0;
    const int before = optind;
    const int c = getopt_long(argc, argv, (":" + short_options).c_str(), long_options, nullptr);
    if (c != ':' && c != '?') {
        return c;
    }
    // A long option is always passed over whole, a short one may be in the
    // middle of a group ("-xo").
    const std::string_view element = optind > before ? std::string_view(argv[optind - 1]) : std::string_view();
    const bool long_form = element.substr(0, 2) == "--";
    const option* known = long_form ? long_option_with_value(long_options, optopt) : nullptr;
    // An optopt of 0, or a value no long option has, means the name itself was not matched.
    if (long_form && (optopt == 0 || known == nullptr)) {
        error = unmatched_long_option(element, long_options);
    } else if (long_form) {
        error = "option '--" + std::string(known->name) +
                (c == ':' ? "' requires an argument" : "' doesn't allow an argument");
    } else {
        const char byte = static_cast<char>(optopt);
        const std::string letter = shown_text(std::string_view(&byte, 1));
        error = c == ':' ? "option requires an argument -- '" + letter + "'" : "invalid option -- '" + letter + "'";
    }
    return '?';
}

}  // namespace aud
