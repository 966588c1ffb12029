#include "widgets/NumericBox.h"

#include "widgets/modControlHelpers.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class NumericKeyFilter : public QObject {
public:
    NumericKeyFilter(QLineEdit *box, int maxTyped, bool digitsOnly)
        : QObject(box), m_box(box), m_maxTyped(maxTyped), m_digitsOnly(digitsOnly) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_box)
            return false;
        if (event->type() == QEvent::FocusIn && m_digitsOnly) {
            // After the click that gave the focus has placed the caret.
            QTimer::singleShot(0, m_box, [box = m_box] { SelectText(box); });
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false; // shortcuts such as paste
        const QString typed = key->text();
        if (typed.size() != 1 || typed.at(0).unicode() < 32)
            return false; // keys that type nothing, and control characters
        if (key->modifiers() & Qt::AltModifier)
            return true; // an Alt key that no mnemonic took types nothing
        if (m_digitsOnly && FilterKeyPressNumeric(typed.at(0).unicode(), true) == 0)
            return true;
        const qsizetype kept = m_box->text().size() - m_box->selectedText().size();
        return m_maxTyped > 0 && kept >= m_maxTyped;
    }

private:
    QLineEdit *m_box;
    int m_maxTyped;
    bool m_digitsOnly;
};

} // namespace

void MakeNumericBox(QLineEdit *box, int maxTypedChars) {
    box->installEventFilter(new NumericKeyFilter(box, maxTypedChars, true));
}

void LimitTypedChars(QLineEdit *box, int maxTypedChars) {
    box->installEventFilter(new NumericKeyFilter(box, maxTypedChars, false));
}
