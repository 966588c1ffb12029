#pragma once
// Small builders of the data-comparison windows: a label or a button with its object name, the
// name its window gives it.

#include <QLabel>
#include <QPushButton>

inline QLabel *NamedLabel(QWidget *parent, const QString &name, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

inline QPushButton *NamedButton(QWidget *parent, const QString &name, const QString &text, const QString &tip) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}
