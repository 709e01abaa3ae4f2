#pragma once

#include <algorithm>
#include <string>

#include "dsm5/assessment.h"

namespace aud::test {

// The assessment of the typical session (tests/golden/typical.*).
inline Assessment typical_assessment()
{
    Assessment a;
    a.client = {"13/12/2026", "Jane", "Doe", "01/02/1980"};
    const std::string answers = "yynynnnnnnn";
    std::copy(answers.begin(), answers.end(), a.answers.begin());
    a.score = 3;
    a.specifier_answers = {'n', 'n', 'y'};
    return a;
}

}  // namespace aud::test
