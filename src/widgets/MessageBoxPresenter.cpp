#include "widgets/MessageBoxPresenter.h"

#include "platform/MsgBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
QMessageBox::StandardButton standardButton(int result) {
    switch (result) {
    case vbCancel:
        return QMessageBox::Cancel;
    case vbAbort:
        return QMessageBox::Abort;
    case vbRetry:
        return QMessageBox::Retry;
    case vbIgnore:
        return QMessageBox::Ignore;
    case vbYes:
        return QMessageBox::Yes;
    case vbNo:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(int buttons) {
    switch (buttons & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}
// Gives the keyboard focus back once a box has gone and its caller has reacted to the answer: a
// desktop does not always do so by itself, and keys then reach nothing until a click. When no
// shown window has the focus by then, the topmost modal window gets it (the one the caller opened
// since, the opener, or the window under an opener that closed meanwhile); without a modal window
// the opener does, or the nearest shown window under it. The opener's control that had the focus
// has it again.
void restoreFocus(const QPointer<QWidget> &opener, const QPointer<QWidget> &focused) {
    QTimer::singleShot(0, qApp, [opener, focused] {
        const QWidget *active = QApplication::activeWindow();
        if (active && active->isVisible())
            return; // a window has the focus: the desktop's choice, or a window opened since
        QWidget *target = QApplication::activeModalWidget();
        if (!target || !target->isVisible())
            target = opener;
        while (target && !target->isVisible())
            target = target->parentWidget() ? target->parentWidget()->window() : nullptr;
        if (!target)
            return;
        if (focused && focused->window() == target && focused->isVisible() && focused->isEnabled())
            focused->setFocus(Qt::ActiveWindowFocusReason);
        target->activateWindow();
    });
}
} // namespace

void InstallMessageBoxes() { SetMsgBoxPresenter(ShowMessageBox); }

int ShowMessageBox(const QString &prompt, int buttons, const QString &title) {
    const QPointer<QWidget> opener = QApplication::activeWindow();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    QMessageBox box(opener);
    box.setWindowTitle(title);
    // Prompts carry names from servers and files: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString(prompt).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    box.setIcon(iconOf(buttons));
    const QVector<int> results = MsgBoxButtons(buttons);
    QVector<QAbstractButton *> made;
    for (int result : results)
        made.push_back(box.addButton(standardButton(result)));
    const int defIndex = (buttons & 0x300) >> 8;
    if (defIndex < made.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(made[defIndex]));
    box.exec();
    restoreFocus(opener, focused);
    for (int i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return results[i];
    // Closed without a button (Esc): Cancel where offered, else the only button.
    for (int result : results)
        if (result == vbCancel || result == vbNo)
            return result;
    return results.front();
}
