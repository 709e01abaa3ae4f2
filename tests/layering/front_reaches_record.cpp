// Must compile: the counterpart of export_reaches_front.cpp, so that test
// fails for the include it is about and not for any other reason.
#include "front/record_inputs.h"
#include "record/report_reader.h"
