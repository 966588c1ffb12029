// Sets a field to a number of the table and raises the field.
struct Refusal {
    QString text;
    int code = 0;
};

void Executor::lookUp(int tok) {
    Refusal r;
    r.text = QStringLiteral("Invalid object name '%1'.").arg(t(tok).text);
    r.code = 208;
    fail(r.code, r.text, tok);
}
