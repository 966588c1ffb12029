#include "low/Low.h"
#include "engine/Engine.h"
