#include "controls/List.h"
