#pragma once
// Developer window of the Debug menu ("Strip Comments"): a sample script in one pane and, on OK,
// the same script without its comments in the other.

#include <QDialog>

class QPushButton;
class ScriptPane;

class frmSpare : public QDialog {
    Q_OBJECT
public:
    explicit frmSpare(QWidget *parent = nullptr);

    ScriptPane *txtTXProc[2] = {};
    QPushButton *cmdOK = nullptr;

    void cmdOK_Click();

    // The built-in sample, lines ended by CR LF.
    static QString SampleScript();
};
