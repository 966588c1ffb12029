#include "engine/Engine.h"
#include "engine/Inner.h"
