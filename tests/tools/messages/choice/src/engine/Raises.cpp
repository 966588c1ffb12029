// Chooses between two numbers where it raises, one of them the table's.
void Executor::lookUp(int tok) {
    fail(isV9(m_s.mode()) ? 2715 : 208, QStringLiteral("Invalid object name '%1'.").arg(t(tok).text), tok);
}
