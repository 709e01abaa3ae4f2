// Must not compile: the history reads the record itself and links no export
// code.
#include "export/formats.h"
#include "history/clients.h"
