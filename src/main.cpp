#include <iostream>

#include "driver.h"

// Arguments are ignored: the tool has no options.
int main()
{
    return aud::run_assessment(std::cin, std::cout, std::cerr, aud::record_file_name);
}
