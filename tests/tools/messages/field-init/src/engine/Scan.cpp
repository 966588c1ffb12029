// Fills the failure by a brace list whose number is one of the table.
void scan(const QString &text, ScanError &err) {
    if (text.contains(u'\''))
        err = {true, 208, 1, QStringLiteral("Invalid object name '%1', unclosed.").arg(text)};
}
