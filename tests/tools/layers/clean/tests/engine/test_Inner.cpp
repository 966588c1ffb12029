#include "engine/Inner.h"
