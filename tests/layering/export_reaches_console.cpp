// Must not compile: the export links no console code.
#include "interview/console_dialog.h"
#include "record/report_reader.h"
