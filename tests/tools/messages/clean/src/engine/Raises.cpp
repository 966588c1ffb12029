// Raises its table's numbers by name; a number outside the table may be written out, chosen,
// held in a variable or in a field; a number of the table held where nothing raises it is no
// raise.
struct Limit {
    int rows;
    int code;
};
struct Refusal {
    const char *word;
    int code;
};
const Refusal kRefusals[] = {{"GOTO", 2715}, {"WAITFOR", 40517}};

void Executor::lookUp(int tok) {
    fail(Msg::InvalidObjectName, {t(tok).text}, tok);
    fail(2715, QStringLiteral("Cannot find data type %1.").arg(t(tok).text), tok);
    err.number = 220;
    sqlite3_result_error(ctx, "qbl:536:Invalid length parameter passed to the substring function.", -1);
    fail(isV9(m_s.mode()) ? 1038 : 2715, QStringLiteral("An object or column name is missing."), tok);
    err.number = looksLikeDate(text) ? 242 : 220;
    const int width = wide ? 8115 : 208;
    int number = 50000;
    makeError(number, text, 16, 1);
    const Limit limit{208, 536};
    fail(limit.code, QStringLiteral("Invalid length parameter passed to the substring function."), tok);
    for (const Refusal &r : kRefusals)
        fail(r.code, QString::fromUtf8(r.word), tok);
    if (err.number == 208 || x.number == 8115)
        return;
}
