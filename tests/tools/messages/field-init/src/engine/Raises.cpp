// Raises the failure the scan filled.
Error run(const QString &text) {
    ScanError se;
    scan(text, se);
    return makeError(se.number, se.message, 15);
}
