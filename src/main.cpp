#include <csignal>
#include <iostream>

#include "driver.h"

// Arguments are ignored: the tool has no options.
int main()
{
#ifdef SIGPIPE
    // A console whose reader went away must not end the run before the
    // record is written; the failed writes are reported instead.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // A file-size limit makes a record write fail with EFBIG, which is
    // reported and rolled back, instead of killing the run mid-block.
    std::signal(SIGXFSZ, SIG_IGN);
    return aud::run_assessment(std::cin, std::cout, std::cerr, aud::record_file_name);
}
