#include "state/ErrorReport.h"

#include "platform/AppError.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"

#include <QtGlobal>

#include <new>
#include <utility>

namespace {
ErrorReportHandler &handlerSlot() {
    static ErrorReportHandler handler;
    return handler;
}

ErrorReportHandler &presenterSlot() {
    static ErrorReportHandler presenter;
    return presenter;
}
} // namespace

void SetErrorReportHandler(ErrorReportHandler handler) { handlerSlot() = std::move(handler); }

void SetErrorReportPresenter(ErrorReportHandler presenter) { presenterSlot() = std::move(presenter); }

ErrorReportRecorder::ErrorReportRecorder() : m_previous(handlerSlot()) {
    SetErrorReportHandler([this](const ErrorReport &r) { m_reports.push_back(r); });
}

ErrorReportRecorder::~ErrorReportRecorder() { SetErrorReportHandler(std::move(m_previous)); }

long ErrNumberOf(const std::exception &e) {
    if (const auto *rt = dynamic_cast<const AppError *>(&e))
        return rt->number;
    return 5;
}

QString ErrDescriptionOf(const std::exception &e) {
    if (const auto *rt = dynamic_cast<const AppError *>(&e))
        return rt->description;
    return QString::fromUtf8(e.what());
}

QString FormatErrorReportText(const ErrorReport &r) {
    const QString crlf = QStringLiteral("\r\n");
    QString text = r.strProgVer + QLatin1Char(' ') + QString::number(r.lngBuildNum) + QStringLiteral(" Error ") +
                   QString::number(r.lngErrNum) + QStringLiteral(" (") + r.strModuleName + QLatin1Char(':') +
                   r.strProcName + QLatin1Char(')') + crlf + crlf + r.strErrDesc;
    if (!r.strExtraDesc.isEmpty())
        text += crlf + crlf + r.strExtraDesc;
    return text;
}

void ShowErrorReport(long errNumber, const QString &errDescription, const QString &progVersion, int buildNumber,
                     const QString &moduleName, const QString &procName, const QString &extraText) {
    const ErrorReport report{errNumber, errDescription, progVersion, buildNumber, moduleName, procName, extraText};
    // Copy first: the handler may replace itself.
    const ErrorReportHandler show = handlerSlot() ? handlerSlot() : presenterSlot();
    if (show)
        show(report);
    else
        qWarning("%s", qUtf8Printable(FormatErrorReportText(report)));
}

void ReportException(const std::exception &e, const QString &moduleName, const QString &procName,
                     const QString &extraText) noexcept {
    // A run that ran out of memory fails, whatever it made of the failure afterwards.
    if (dynamic_cast<const std::bad_alloc *>(&e))
        NoteMemoryRanOut();
    try {
        ShowErrorReport(ErrNumberOf(e), ErrDescriptionOf(e), kAppVersionText, kAppBuildNumber, moduleName, procName,
                        extraText);
        return;
    } catch (...) {
    }
    try {
        // Texts that need no memory of their own.
        ShowErrorReport(ErrNumberOf(e), QStringLiteral("The error's description could not be made (out of memory)."),
                        kAppVersionText, kAppBuildNumber, moduleName, procName, QString());
    } catch (...) {
    }
}
