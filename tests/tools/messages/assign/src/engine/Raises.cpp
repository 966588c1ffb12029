// Sets a number of the table into an error.
bool convert(Error &err) {
    err.number = 8115;
    err.message = QStringLiteral("Arithmetic overflow error converting expression to data type int.");
    return false;
}
