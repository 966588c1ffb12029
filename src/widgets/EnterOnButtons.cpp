#include "widgets/EnterOnButtons.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// Watches the push buttons of one window (it lives as long as the window).
class ButtonEnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        return PressButtonOnEnter(watched, event) || QObject::eventFilter(watched, event);
    }
};

} // namespace

bool PressButtonOnEnter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (button->isEnabled())
        button->click();
    return true;
}

void LetButtonsTakeEnter(QWidget *window) {
    auto *filter = new ButtonEnterFilter(window);
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->window() == window)
            button->installEventFilter(filter);
}
