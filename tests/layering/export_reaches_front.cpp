// Must not compile: the programs' front sits above the export, which links
// none of it.
#include "export/formats.h"
#include "front/record_inputs.h"
