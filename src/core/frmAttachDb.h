#pragma once
// The "Attach Database" window: attaches a database to the source server from its primary data
// file and its log file, or from the data file alone ("Attach single file"). The paths are checked
// here only when the server is the embedded engine, whose files are on this machine; a remote
// server gets its own paths unchecked.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmAttachDb : public QDialog {
    Q_OBJECT
public:
    explicit frmAttachDb(QWidget *parent = nullptr);

    // Shows the window modally for the source server entry (index 0 of gudtCurServer; the main
    // window passes 0). True when a database was attached.
    bool ShowUp(int serverIndex);

    QLabel *lblGen[4] = {};     // 0 prompt, 1 data file, 2 log file, 3 database name
    QLineEdit *txtPath[3] = {}; // 0 data file, 1 log file, 2 database name
    QPushButton *cmdFileSelect[2] = {};
    QCheckBox *chkAttachSingleFile = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool ValidateData();
    void cmdOK_Click();
    void cmdFileSelect_Click(int index);
    void chkAttachSingleFile_Click();

    bool mblnActivated = false;
    bool mblnBusy = false;
    int mlngServerIndex = 0;
    bool mblnAttached = false;
};
