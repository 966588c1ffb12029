#include "widgets/ModalDialog.h"

#include "platform/MsgBox.h"
#include "widgets/EnterOnButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>

namespace {

// An editable multi-line box takes Enter as a line break.
bool keepsEnter(QObject *watched) {
    if (auto *plain = qobject_cast<QPlainTextEdit *>(watched))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<QTextEdit *>(watched))
        return !rich->isReadOnly();
    return false;
}

bool isPlainKey(const QKeyEvent *key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier;
}

} // namespace

bool ModalDialog::ownsKeysOf(QObject *watched) const {
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && widget->window() == this;
}

ModalDialog::ModalDialog(QWidget *parent) : QDialog(parent) {
    setModal(true);
    installEventFilter(this);
}

int ModalDialog::ShowModal() { return exec(); }

void ModalDialog::done(int result) {
    if (m_busy) {
        OnCloseRefused();
        return;
    }
    if (CheckSaveChanges())
        return;
    hide();
    QCoreApplication::processEvents();
    QDialog::done(result);
}

void ModalDialog::OnEnterKey() {
    if (m_okButton && m_okButton->isEnabled())
        m_okButton->click();
}

void ModalDialog::OnEscapeKey() {
    if (m_cancelButton && m_cancelButton->isEnabled())
        m_cancelButton->click();
    else
        reject();
}

bool ModalDialog::SaveData() {
    if (!ValidateData() || !WriteData())
        return false;
    CleanDataChangedFlag();
    return true;
}

int ModalDialog::AskSaveChanges() {
    return MsgBox(QStringLiteral("Do you wish to save your changes?"), vbYesNoCancel | vbQuestion);
}

bool ModalDialog::CheckSaveChanges() {
    if (!IsDataChanged())
        return false;
    switch (AskSaveChanges()) {
    case vbYes:
        return !SaveData();
    case vbNo:
        CleanDataChangedFlag();
        return false;
    default:
        return true;
    }
}

void ModalDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        watchKeys(w);
    if (!m_activationQueued) {
        m_activationQueued = true;
        // After the window is on screen, as an activation comes after showing.
        QTimer::singleShot(0, this, [this] { firstActivation(); });
    }
}

void ModalDialog::firstActivation() {
    OnFirstActivation();
    // The default pointer, without unbalancing the guards of whoever set the hourglass.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
    m_activated = true;
}

void ModalDialog::watchKeys(QWidget *widget) {
    if (widget->isWindow() || widget->property("qblKeyPreview").toBool())
        return;
    widget->setProperty("qblKeyPreview", true);
    widget->installEventFilter(this);
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ChildAdded) {
        auto *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType() && isVisible())
            watchKeys(static_cast<QWidget *>(child));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // A window on top (a message box, the help viewer, a dialog opened from this one) takes its
    // own keys, although it is a child of this dialog.
    if (!ownsKeysOf(watched))
        return false;
    // A focused push button takes its own Enter: Enter on Cancel cancels.
    if (PressButtonOnEnter(watched, event))
        return true;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isPlainKey(key))
        return false;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !keepsEnter(watched)) {
        OnEnterKey();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        OnEscapeKey();
        return true;
    }
    return false;
}
