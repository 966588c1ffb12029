#pragma once
// The common error reporter. A procedure that traps an unexpected run-time error hands it here:
//
//     catch (const std::exception &e) {
//         ShowErrorReport(ErrNumberOf(e), ErrDescriptionOf(e), kAppVersionText, kAppBuildNumber,
//                         "frmMain", "LoadServer", "");
//     }
//
// ShowErrorReport hands the report to the presenter the application installed at start-up (the
// modal error-report window, InstallErrorReportWindow in frmErrorReport.h) and returns when the
// user has closed it; the procedure then ends at its exit point after its clean-up. With no
// presenter installed (a tool without windows) the report text goes to the warning output.
//
// Tests: SetErrorReportHandler replaces the presenter with a handler that receives every report
// (ErrorReportRecorder does that for one scope and keeps the reports).

#include <QString>
#include <QVector>

#include <exception>
#include <functional>

// One report, the seven values in the order ShowErrorReport takes them.
struct ErrorReport {
    long lngErrNum = 0;
    QString strErrDesc;
    QString strProgVer;
    int lngBuildNum = 0;
    QString strModuleName;
    QString strProcName;
    QString strExtraDesc;
};

void ShowErrorReport(long errNumber, const QString &errDescription, const QString &progVersion, int buildNumber,
                     const QString &moduleName, const QString &procName, const QString &extraText);

// The error text of the report window: "1.3 172 Error 91 (frmMain:LoadServer)", an empty line and
// the description, then an empty line and the extra text when there is one. Lines end in CR LF.
QString FormatErrorReportText(const ErrorReport &report);

// Test seam: nullptr restores the presenter.
using ErrorReportHandler = std::function<void(const ErrorReport &)>;
void SetErrorReportHandler(ErrorReportHandler handler);

// What shows a report when no handler is set; nullptr removes it.
void SetErrorReportPresenter(ErrorReportHandler presenter);

// Records every report made while it lives (and shows no window); restores the previous handler.
class ErrorReportRecorder {
public:
    ErrorReportRecorder();
    ~ErrorReportRecorder();
    ErrorReportRecorder(const ErrorReportRecorder &) = delete;
    ErrorReportRecorder &operator=(const ErrorReportRecorder &) = delete;
    const QVector<ErrorReport> &reports() const { return m_reports; }

private:
    QVector<ErrorReport> m_reports;
    ErrorReportHandler m_previous;
};

// Error number and description of a caught exception, for the handlers above: a run-time error
// of the program (AppError, AppError.h) keeps its own number; any other exception reads as
// error 5 with the exception's text.
long ErrNumberOf(const std::exception &e);
QString ErrDescriptionOf(const std::exception &e);

// Reports a caught exception with the program's version and build: ShowErrorReport with the
// exception's number and description, the module and procedure that trapped it and extra text.
// A std::bad_alloc is noted as memory that ran out (NoteMemoryRanOut, RunOutcome.h). Never throws,
// for it runs in the catch blocks: when the report cannot be made (memory ran out)
// one with a fixed description is shown instead, and when even that fails nothing is.
void ReportException(const std::exception &e, const QString &moduleName, const QString &procName,
                     const QString &extraText = QString()) noexcept;
