// Writes out a number of the table where it raises it, over two lines.
void Executor::lookUp(int tok) {
    fail(
        208, QStringLiteral("Invalid object name '%1'.").arg(t(tok).text), tok);
}
