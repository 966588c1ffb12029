// A scan's failure: declared in one file, filled in a second, raised in a third.
struct ScanError {
    bool failed = false;
    int number = 0;
    int line = 1; // where the scan stopped
    QString message;
};
