#pragma once
// The data-access layer in one include.

#include "AdoError.h"
#include "AdoTypes.h"
#include "Command.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"
