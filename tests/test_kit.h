// The whole test kit at once, for a test that uses most of it; a test that
// uses a part includes that part's header from kit/.
#pragma once

#include "kit/devices.h"
#include "kit/files.h"
#include "kit/printing.h"
#include "kit/programs.h"
#include "kit/traces.h"
#include "kit/xml.h"
