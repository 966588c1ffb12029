#include "LocalHelper.h"
#include "low/Low.h"
#include "support/Harness.h"
