// Raises its table's numbers by name; a number outside the table may be written out.
void Executor::lookUp(int tok) {
    fail(Msg::InvalidObjectName, {t(tok).text}, tok);
    fail(2715, QStringLiteral("Cannot find data type %1.").arg(t(tok).text), tok);
    err.number = 220;
    sqlite3_result_error(ctx, "qbl:536:Invalid length parameter passed to the substring function.", -1);
}
