// Must compile: the counterpart of export_reaches_console.cpp, so that test
// fails for the include it is about and not for any other reason.
#include "export/formats.h"
#include "record/report_reader.h"
