#pragma once
// The data-access layer in one include.

#include "ado/AdoError.h"
#include "ado/AdoTypes.h"
#include "ado/Command.h"
#include "ado/Connection.h"
#include "ado/ConnectionString.h"
#include "ado/Recordset.h"
