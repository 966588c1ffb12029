#pragma once
// GROUP BY ... WITH ROLLUP and WITH CUBE. SQLite groups one way per query, so the query is
// rewritten in T-SQL before it is translated: its FROM clause is crossed with a small table of
// grouping levels (one row per grouping set, a bit mask of the columns the set rolls up), the
// query groups by the level and by each grouping expression masked to NULL where its bit is
// set, and the select list, HAVING and ORDER BY read the masked expressions. GROUPING(expr)
// becomes the expression's bit. Without an ORDER BY the rows come as the server's stream
// aggregate gives them: each group's detail rows before its subtotal, the grand total last.

#include <optional>

#include "engine/internal/SessionImpl.h"

namespace qbl::engine {

// The rewritten query and where it lies in its batch.
struct GroupingRewrite {
    Batch batch;
    int begin = 0, end = 0;
};

// The query [b, e) of batch with its top-level WITH ROLLUP / WITH CUBE rewritten; nothing when
// the query has none. Throws SqlError when the clause is malformed (156 / 102) or GROUPING names
// no grouping expression.
std::optional<GroupingRewrite> rewriteGroupingSets(const Batch &batch, int b, int e);

} // namespace qbl::engine
