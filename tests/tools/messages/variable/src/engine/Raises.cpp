// Holds a number of the table in a local variable and raises the variable.
void Executor::convert(int tok) {
    const int overflow = 8115;
    fail(overflow, QStringLiteral("Arithmetic overflow error converting expression to data type int."), tok);
}
