#include "core/Startup.h"

#include "core/CatalogNoticeBoxes.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/frmErrorReport.h"
#include "platform/MsgBox.h"
#include "platform/UserFolders.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "util/CCommandArgs.h"
#include "util/mdlMisc.h"
#include "util/modNumbers.h"
#include "util/modRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {
MainWindowFactory &factorySlot() {
    static MainWindowFactory factory;
    return factory;
}

QPointer<QWidget> &mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

std::optional<QString> &commandLineOverride() {
    static std::optional<QString> text;
    return text;
}

QString MsgBoxAnswerName(int answer) {
    switch (answer) {
    case vbCancel:
        return QStringLiteral("Cancel");
    case vbAbort:
        return QStringLiteral("Abort");
    case vbRetry:
        return QStringLiteral("Retry");
    case vbIgnore:
        return QStringLiteral("Ignore");
    case vbYes:
        return QStringLiteral("Yes");
    case vbNo:
        return QStringLiteral("No");
    default:
        return QStringLiteral("OK");
    }
}

} // namespace

void CheckVersionUpgradeFor(const QString &runningVersion) {
    const QString stamp = QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), QString());
    if (runningVersion == QStringLiteral("1.1") && stamp.isEmpty()) {
        // Version 1.1 changed the form of the server entries: the old ones are dropped.
        int count = QueryValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), 0);
        if (count < 5)
            count = 5;
        for (int n = 1; n <= count; ++n)
            DeleteRegistryKey(HKEY_CURRENT_USER, ServerKey(n));
        SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("Count"), 0);
    }
    if (stamp != runningVersion)
        SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("VerNum"), runningVersion);
}

void SetMainWindowFactory(MainWindowFactory factory) { factorySlot() = std::move(factory); }

QWidget *MainWindow() { return mainWindowSlot().data(); }

void SetCommandLineOverride(const QString &text, bool active) {
    if (active)
        commandLineOverride() = text;
    else
        commandLineOverride().reset();
}

QString GetCommandLineText() {
    if (commandLineOverride())
        return *commandLineOverride();
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

bool IsDebugMode() { return QFileInfo(gstrDebugFile).isFile(); }

void CheckVersionUpgrade() { CheckVersionUpgradeFor(kAppVersionText); }

void SaveLocation() { SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("Location"), gstrAppPath); }

void ParseCommandLine() {
    const QString text = GetCommandLineText();
    if (text.isEmpty())
        return;
    CCommandArgs args;
    args.setDelim(QStringLiteral("/"));
    args.setTestString(text);
    args.Parse();
    const QString answer = args.Item(QStringLiteral("RunSavedComp"));
    if (!answer.isEmpty())
        glngRunSavedComp = ValLong(answer); // an Id outside 32 bits raises error 6
    if (!args.Item(QStringLiteral("Unattended")).isEmpty())
        gblnUnattended = true;
}

void InstallUnattendedPrompts() {
    SetMsgBoxHandler([](const QString &prompt, int buttons, const QString &title) {
        const int answer = MsgBoxDefaultAnswer(buttons);
        WriteUnattendedLog(QStringLiteral("Message \"") + title + QStringLiteral("\": ") + prompt +
                           QStringLiteral(" -> answered ") + MsgBoxAnswerName(answer));
        return answer;
    });
    SetErrorReportPresenter([](const ErrorReport &r) {
        NoteRunFailed(r.strErrDesc);
        WriteUnattendedLog(QStringLiteral("Error report: ") + FormatErrorReportText(r));
    });
}

void Main() {
    try {
        gblnSchemaSupport = true;
        InstallErrorReportWindow();
        InstallCatalogNotices();
        SetErrorLogWriter(WriteErrorLog);
        InitPaths();
        gblnDebugMode = IsDebugMode();
        gudtCurServer[0] = tServer{};
        gudtCurServer[1] = tServer{};
        CheckVersionUpgrade();
        LoadOptions();
        SaveLocation();
        ParseCommandLine();
        if (gblnUnattended)
            InstallUnattendedPrompts();
        if (!mainWindowSlot() && factorySlot())
            mainWindowSlot() = factorySlot()();
        if (mainWindowSlot())
            mainWindowSlot()->show();
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("mdlMain"), QStringLiteral("Main"));
    }
}
