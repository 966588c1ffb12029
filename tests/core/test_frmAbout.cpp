/*
 * Drives the About window through its labels, its clickable web address and logo, its
 * system-information button and its static registry reader. Settings are written under the
 * program's user key before a dialog is built, so each test sets what the constructor or a click
 * will read. Shell launches and message boxes are caught by the harness: the tests count the
 * recorded shell requests, and they queue each expected box before the click that shows it.
 */
#include "core/OptionSettings.h"
#include "core/frmAbout.h"
#include "platform/MsgBox.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExec.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Exact text of the box shown when no system-information program can be started; it is compared
// whole, so any change of wording breaks the cases that expect it.
const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");
}

TEST(frmAbout, NamesTheProgramItsVersionAndBuild) {
    // The address is stored with a trailing slash, but the label is expected to show it without
    // one, so the dialog drops it when it reads the setting.
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("WebAddress"),
                   QStringLiteral("https://quorbel.example/"));
    frmAbout dlg;
    EXPECT_EQ("About Quorbel", dlg.windowTitle());
    EXPECT_EQ("Quorbel", dlg.lblTitle->text());
    EXPECT_EQ("Version 1.3", dlg.lblVersion->text());
    EXPECT_EQ("Build 172", dlg.lblBuild->text());
    EXPECT_EQ("https://quorbel.example", dlg.lblWebAddress->text());
}

TEST(frmAbout, OpensTheWebAddressWithoutItsBlanks) {
    frmAbout dlg;
    // Shown and given one round of events so the label can take the mouse click below.
    dlg.show();
    QApplication::processEvents();
    dlg.lblWebAddress->setText(QStringLiteral("  https://quorbel.example  "));
    QTest::mouseClick(dlg.lblWebAddress, Qt::LeftButton);
    ASSERT_EQ(1, qbltest::ShellRequests().size());
    EXPECT_EQ("https://quorbel.example", qbltest::ShellRequests().first().target);
    // With the label emptied, a click on the logo must add no request, so the logo opens the same
    // address and does nothing when there is none.
    dlg.lblWebAddress->setText(QString());
    QTest::mouseClick(dlg.picLogo, Qt::LeftButton);
    EXPECT_EQ(1, qbltest::ShellRequests().size()) << "no address, nothing opened";
    // Esc goes to the system-information button rather than to the dialog itself, and it still
    // closes the dialog.
    QTest::keyClick(dlg.cmdSysInfo, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible()) << "Esc presses OK";
}

TEST(frmAbout, SystemInfoStartsTheConfiguredProgramElseSaysItIsUnavailable) {
    // shellResult is what the recording shell reports for any launch; started says whether a
    // launch is expected to succeed, and otherwise the unavailable box is queued.
    struct Case {
        const char *what;
        const char *setting; // nullptr: no setting
        int shellResult;
        bool started;
    };
    const Case cases[] = {
        {"none configured", nullptr, kShellOk, false},
        {"empty setting", "  ", kShellOk, false},
        {"configured", " /usr/bin/sysinfo-tool ", kShellOk, true},
        {"cannot be started", "/nowhere/tool", kShellFileNotFound, false},
    };
    for (const Case &c : cases) {
        // Each case starts with no stored setting, so a value from the previous case cannot carry
        // over.
        RegDeleteValue(kRegKeyQBL, QStringLiteral("SysInfoProgram"));
        if (c.setting)
            SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("SysInfoProgram"),
                           QString::fromLatin1(c.setting));
        SetShellRecordingResult(c.shellResult);
        // Cleared for each case so the count below covers only this click.
        ClearRecordedShellRequests();
        if (!c.started)
            qbltest::ExpectMsgBox(kUnavailable, vbOK, QStringLiteral("Quorbel"), vbOKOnly);
        frmAbout dlg;
        qbltest::ClickButton(&dlg, QStringLiteral("cmdSysInfo"));
        const auto requests = qbltest::ShellRequests();
        if (c.started) {
            ASSERT_EQ(1, requests.size()) << c.what;
            EXPECT_EQ("/usr/bin/sysinfo-tool", requests.first().target);
        } else {
            // A non-blank setting always reaches the shell once, even when the launch then fails
            // (the fourth case); blank or absent settings never reach it.
            EXPECT_EQ(c.setting && QByteArray(c.setting).trimmed().size() ? 1 : 0, requests.size()) << c.what;
        }
    }
}

TEST(frmAbout, GetKeyValueReadsTextsAndNumbers) {
    // Stored as a number, so the read must turn it into the text 261.
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("N"), 261);
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("T"), QStringLiteral("text"));
    QString value = QStringLiteral("before");
    EXPECT_TRUE(frmAbout::GetKeyValue(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("N"), value));
    EXPECT_EQ("261", value);
    EXPECT_TRUE(frmAbout::GetKeyValue(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("T"), value));
    EXPECT_EQ("text", value);
    // A missing value returns false and also empties the output, so the stale text is not left
    // behind.
    EXPECT_FALSE(frmAbout::GetKeyValue(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("Missing"), value));
    EXPECT_EQ("", value);
    value = QStringLiteral("before");
    // The machine branch holds nothing here, so the same name read from it fails and empties the
    // output too.
    EXPECT_FALSE(frmAbout::GetKeyValue(HKEY_LOCAL_MACHINE, kRegKeyQBL, QStringLiteral("N"), value))
        << "only the user's branch is kept";
    EXPECT_EQ("", value);
}
