#pragma once

#include <getopt.h>

#include <string>

namespace aud {

// The next option in `argv`, read with getopt_long (`short_options` as it
// takes them, without a leading ':'). Returns the option's value, or -1
// after the last option; '?' for an option that is wrong, with what is wrong
// in `error`, in getopt_long's own words: "option '--output' requires an
// argument", "option requires an argument -- 'o'", "unrecognized option
// '--x'", "invalid option -- 'x'", "option '--help' doesn't allow an
// argument", "option '--f' is ambiguous; possibilities: '--format'
// '--fhir-questionnaire'". Nothing is written anywhere.
int next_option(int argc, char** argv, const std::string& short_options, const option* long_options,
                std::string& error);

}  // namespace aud
