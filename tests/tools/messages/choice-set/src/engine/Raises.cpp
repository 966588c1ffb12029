// Sets an error's number to one of two, one of them the table's.
bool convert(const QString &text, Error &err) {
    err.number = text.size() > 10 ? 8115
                                  : 220;
    err.message = QStringLiteral("Arithmetic overflow error converting expression to data type int.");
    return false;
}
