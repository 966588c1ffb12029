#include "high/High.h"
#include "low/Low.h"
#include "ui_High.h"
#include <QString>
