#pragma once
// The colour legend of the line marks.

#include <QDialog>

class QLabel;
class QPushButton;

class frmColorSchema : public QDialog {
    Q_OBJECT
public:
    explicit frmColorSchema(QWidget *parent = nullptr);

    // Shows the legend modally.
    void ShowUp();

    QLabel *lblGen[5] = {}; // 0 the general text, 1..4 the texts beside the colour boxes
    QLabel *lblCol[5] = {}; // colour boxes: 0 inserted, 1 deleted, 2 changed, 3 not changed, 4 unmarked (hidden)
    QPushButton *cmdCancel = nullptr;
};
