// A fixture of the help check: a window that keeps the help context its opener sets, without F1.
class Report {
public:
    int HelpContextID = 0;
};
