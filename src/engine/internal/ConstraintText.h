#pragma once
// The text SQL Server stores for a CHECK constraint or a default: not the text as typed, but the
// expression written out again in the server's own form, so that two constraints typed with
// other spacing, keyword case, column-name case or brackets store the same text.

#include <QString>
#include <QStringList>

#include "engine/Engine.h"

namespace qbl::engine {

// The stored form of a CHECK or DEFAULT expression (with or without its parentheses), given
// the table's column names (none for a default). Both versions: parentheses around the whole,
// the table's columns as [name] in their declared case, built-in function names in lower case,
// redundant parentheses around a single value dropped. 2000: binary operators between single
// blanks, keywords in lower case ("([amount] >= 0 and [code] is not null)"). 2005: operators
// without blanks, keywords in upper case but LIKE, each number in parentheses
// ("([amount]>=(0) AND [code] IS NOT NULL)", a default 0 as "((0))"). Strings, variables and
// other names stay as typed; a text the tokenizer refuses is kept as it is. A stored text stores
// as itself, so that an object re-created from its script keeps the text it had.
QString storedConstraintText(const QString &typed, VersionMode mode, const QStringList &columns = {});

} // namespace qbl::engine
