// A function's error text holding a number of the table.
void fnAdd(sqlite3_context *ctx) {
    sqlite3_result_error(ctx, "qbl:8115:Arithmetic overflow error converting expression to data type bigint.", -1);
}
