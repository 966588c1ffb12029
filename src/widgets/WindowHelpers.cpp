#include "widgets/WindowHelpers.h"

#include "platform/AppError.h"
#include "platform/MsgBox.h"
#include "platform/SafeFile.h"
#include "platform/ShellExec.h"
#include "platform/UserFolders.h"
#include "state/OwnFiles.h"
#include "util/COSInfo.h"
#include "util/CShellExecute.h"
#include "util/modShellFolders.h"
#include "util/modStrings.h"
#include "widgets/CFileDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {
std::function<void(const QString &)> &errorLogWriter() {
    static std::function<void(const QString &)> writer;
    return writer;
}

void reportSubError(const QString &sub, qint32 number, const QString &description) {
    const QString text = QStringLiteral("Error in Sub ") + sub + QStringLiteral(", error nr ") +
                         QString::number(number) + QStringLiteral(" (") + description + QStringLiteral(").");
    if (errorLogWriter())
        errorLogWriter()(text);
    MsgBox(text, vbCritical);
}

const QString kFileAccessError = QStringLiteral("Path/File access error");
constexpr qint32 kErrFileAccess = 75;

// A new file holding the text for the editor, named for the time ("yyyyMMddHHmmss.tmp", "-2", ...
// when taken): a file of its own, never one the editor may still have open nor one a link leads to.
// "" (after a warning) when none could be written.
QString NewEditorFile(const QString &text) {
    const QString stem =
        AddBackslash(WritableAppFolder()) + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    NewFile made = CreateNewFile(stem, QStringLiteral(".tmp"));
    if (made.path.isEmpty()) {
        qWarning("Quorbel: %s", qUtf8Printable(made.error));
        return QString();
    }
    if (!made.file.Write(text.toUtf8())) {
        qWarning("Quorbel: the file %s could not be written (%s)", qUtf8Printable(made.path),
                 qUtf8Printable(made.file.error()));
        QFile::remove(made.path);
        return QString();
    }
    return made.path;
}
} // namespace

void SetErrorLogWriter(std::function<void(const QString &)> writer) { errorLogWriter() = std::move(writer); }

void CenterForm(QWidget *frm) {
    if (!frm)
        return;
    const QScreen *screen = frm->screen() ? frm->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window that was never given a size gets its laid-out size when it is first shown: take
    // that size now, so that the centre is the window's centre.
    if (frm->isWindow() && !frm->testAttribute(Qt::WA_Resized))
        frm->adjustSize();
    // A window smaller than its layout allows grows to that size when shown: grow it now.
    if (QLayout *layout = frm->layout())
        layout->activate();
    const QRect area = screen->geometry();
    const int left = area.x() + int((area.width() - frm->width()) / 2.0);
    const int top = area.y() + int((area.height() - frm->height()) / 2.0);
    frm->move(left, top);
}

bool IsFormLoaded(const QString &sFormName) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows)
        if (w->objectName().compare(sFormName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SendToNotepad(QWidget *, const QString &sText) {
    const QString text = TrimBlanks(sText);
    if (text.isEmpty()) {
        MsgBox(QStringLiteral("There is nothing to send to the Notepad."), vbInformation);
        return;
    }
    const QString path = NewEditorFile(text);
    if (path.isEmpty()) {
        reportSubError(QStringLiteral("cmdSendToNotepad_Click"), kErrFileAccess, kFileAccessError);
        return;
    }
    CShellExecute shell;
    const qint32 result =
        shell.LaunchProgram(0, TextEditorProgram(), QStringList{path}, ProgramFolder(), SW_SHOWNORMAL);
    if (result != -1)
        MsgBox(QStringLiteral("Error on LaunchProgram: ") + QString::number(result), vbOKOnly);
}

void OpenWebAddress(QWidget *, const QString &sAddress) {
    CShellExecute shell;
    const qint32 result = shell.LaunchURL(0, sAddress, SW_SHOWDEFAULT);
    if (result != -1)
        MsgBox(QStringLiteral("Error on launching URL: ") + QString::number(result), vbOKOnly);
}

bool CopyToFile(const QString &sText, const QString &sDefaultFileName, QWidget *hWndOwner, QString &sSavedPath,
                const QString &sPresetPath) {
    sSavedPath.clear();
    const QString text = TrimBlanks(sText);
    if (text.isEmpty())
        return false;
    QString path = sPresetPath;
    if (path.isEmpty()) {
        CFileDialog dlg;
        dlg.setFilter(QStringLiteral("*.*"));
        dlg.setDialogTitle(QStringLiteral("Specify Target File"));
        dlg.setFlags(CFileDialog::OFN_OVERWRITEPROMPT | CFileDialog::OFN_HIDEREADONLY | CFileDialog::OFN_PATHMUSTEXIST);
        dlg.setFileName(AddBackslash(ProposedSaveFolder()) + sDefaultFileName + QStringLiteral(".txt"));
        dlg.setHWndParent(hWndOwner);
        dlg.setMaxFileSize(255);
        if (!dlg.Show(false))
            return false;
        path = dlg.FileName();
    }
    // The program's own files (the saved comparisons, the settings, the logs) are never written
    // over, however the path spells them.
    const QString refused = OwnFileExportRefusal(path);
    if (!refused.isEmpty()) {
        MsgBox(refused, vbExclamation);
        return false;
    }
    // The report names the file and the system's reason (a full disk, a missing folder).
    const FileWriteResult written = WriteFileSafely(path, text.toUtf8());
    if (!written.ok) {
        reportSubError(QStringLiteral("CopyToFile"), kErrFileAccess, written.error);
        return false;
    }
    sSavedPath = path;
    return true;
}

bool IsScreen640x480() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().width() == 640 && screen->geometry().height() == 480;
}
