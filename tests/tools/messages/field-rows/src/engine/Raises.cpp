// A table of refusals, one row holding a number of the message table, raised by its field.
struct Refusal {
    const char *word;
    int code;
    const char *text;
};
const Refusal kRefusals[] = {
    {"GOTO", 2715, "Cannot find data type, GOTO."},
    {"CAST", 8115, "Arithmetic overflow error converting expression to data type int."},
};

void Executor::refuse(int tok) {
    for (const Refusal &r : kRefusals)
        if (t(tok).is(r.word))
            fail(r.code, QString::fromUtf8(r.text), tok);
}
