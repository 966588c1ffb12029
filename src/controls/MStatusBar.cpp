#include "controls/MStatusBar.h"

#include "platform/MsgBox.h"

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

namespace {

// Handles are small numbers that name a live bar; a destroyed bar's handle names nothing, so a
// second destroy or a write through a stale handle is harmless.
QHash<StatusBarHandle, QPointer<MStatusBarWidget>> &bars() {
    static QHash<StatusBarHandle, QPointer<MStatusBarWidget>> table;
    return table;
}

StatusBarHandle &lastHandle() {
    static StatusBarHandle last = 0;
    return last;
}

void applyFrame(QLabel *label, int type) {
    switch (type) {
    case SBT_NOBORDERS:
        label->setFrameStyle(QFrame::NoFrame);
        break;
    case SBT_POPOUT:
        label->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    default:
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    }
}

} // namespace

MStatusBarWidget::MStatusBarWidget(QWidget *parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);
    setFixedHeight(20);
    m_parts[0] = new QLabel(this);
    m_parts[0]->setObjectName(QStringLiteral("StatusBarPart0"));
    m_parts[0]->setTextFormat(Qt::PlainText);
    m_parts[0]->setMinimumWidth(1);
    m_parts[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_parts[1] = new QLabel(this);
    m_parts[1]->setObjectName(QStringLiteral("StatusBarPart1"));
    m_parts[1]->setTextFormat(Qt::PlainText);
    m_parts[1]->setFixedWidth(100);
    applyFrame(m_parts[0], 0);
    applyFrame(m_parts[1], 0);
    addWidget(m_parts[0], 1);
    addPermanentWidget(m_parts[1], 0);
}

QLabel *MStatusBarWidget::part(int index) const { return index == 0 || index == 1 ? m_parts[index] : nullptr; }

int MStatusBarWidget::partType(int index) const {
    if (index == 255)
        return m_simpleType;
    return index == 0 || index == 1 ? m_types[index] : 0;
}

void MStatusBarWidget::setPartType(int index, int type) {
    if (index == 255) {
        m_simpleType = type;
        return;
    }
    if (index != 0 && index != 1)
        return;
    m_types[index] = type;
    applyFrame(m_parts[index], type);
}

void MStatusBarWidget::invalidateAll() {
    ++m_invalidations;
    update();
}

void CreateStatusBar(StatusBarHandle &handle, QMainWindow *form, const QString &initialText) {
    handle = 0;
    if (!form) {
        MsgBox(QStringLiteral("Uh oh..."), vbOKOnly);
        return;
    }
    auto *bar = new MStatusBarWidget(form);
    form->setStatusBar(bar);
    bar->part(0)->setText(initialText);
    handle = ++lastHandle();
    bars().insert(handle, bar);
    SetStatusText(handle, 255, 0, QStringLiteral("Is simple mode"));
}

int GetStatusBarStyle() { return 0x50000103; }

int GetStatusTextType() { return 0; }

MStatusBarWidget *StatusBarFromHandle(StatusBarHandle handle) {
    if (handle == 0)
        return nullptr;
    auto it = bars().find(handle);
    if (it == bars().end())
        return nullptr;
    if (it.value().isNull()) {
        bars().erase(it);
        return nullptr;
    }
    return it.value().data();
}

bool SetStatusText(StatusBarHandle handle, int part, int drawType, const QString &text) {
    MStatusBarWidget *bar = StatusBarFromHandle(handle);
    if (!bar || (part != 0 && part != 1 && part != 255))
        return false;
    const int present = bar->partType(part);
    if (part == 255)
        bar->setSimpleText(text);
    else
        bar->part(part)->setText(text);
    bar->setPartType(part, drawType);
    if (present != drawType)
        bar->invalidateAll();
    return true;
}

QString GetStatusPartType(int part, bool asName, StatusBarHandle handle) {
    MStatusBarWidget *bar = StatusBarFromHandle(handle);
    if (!bar)
        return QString();
    const int type = bar->partType(part);
    if (!asName)
        return QString::number(type);
    switch (type) {
    case SBT_SUNKEN:
        return QStringLiteral("SBT_SUNKEN");
    case SBT_NOBORDERS:
        return QStringLiteral("SBT_NOBORDERS");
    case SBT_POPOUT:
        return QStringLiteral("SBT_POPOUT");
    default:
        return QString();
    }
}

QString GetStatusText(StatusBarHandle handle, int part) {
    MStatusBarWidget *bar = StatusBarFromHandle(handle);
    if (!bar)
        return QString();
    if (part == 255)
        return bar->simpleText();
    QLabel *label = bar->part(part);
    return label ? label->text() : QString();
}

void DestroyStatusBar(StatusBarHandle &handle) {
    MStatusBarWidget *bar = StatusBarFromHandle(handle);
    if (!bar)
        return;
    bars().remove(handle);
    QPointer<MStatusBarWidget> guard(bar);
    if (auto *form = qobject_cast<QMainWindow *>(bar->parentWidget()); form && form->statusBar() == bar)
        form->setStatusBar(nullptr);
    delete guard.data();
    handle = 0;
}
