#pragma once
// Tables of one name under two owners (SQL Server 2000) or schemas (2005), in the databases Src
// and Tgt of a fixture: dbo.T, made first (so listed first among the namesakes), holds one row,
// the same on both sides; own.T holds a row the same on both sides and a second one that differs
// ("Src-row" against "Tgt-row"). A comparison that reads dbo.T in own.T's place finds no
// difference.

#include "support/EngineFixture.h"

namespace qbltest {

// Makes Src and Tgt with the owner (a user of a login, on 2000) or schema own and both tables.
// False at the first script that fails (reported by the fixture).
bool LoadOwnerNamesakes(EngineFixture &fx);

// The object id of T of that owner or schema in the database; 0 when there is none.
int NamesakeId(EngineFixture &fx, const QString &database, const QString &owner);

} // namespace qbltest
