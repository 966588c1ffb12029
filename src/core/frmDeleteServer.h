#pragma once
// The Remove Server dialog: lists the stored servers and removes the chosen one after a
// confirmation, renumbering the remaining entries.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class frmDeleteServer : public QDialog {
    Q_OBJECT
public:
    explicit frmDeleteServer(QWidget *parent = nullptr);

    // Shows the dialog modally; true when a server was removed (the list is then reloaded and
    // its first entry is the current server of both panels).
    static bool ShowUp(QWidget *parent = nullptr);

    QLabel *lblGen = nullptr;
    QListWidget *lstServers = nullptr;
    QPushButton *cmdRemove = nullptr;
    QPushButton *cmdExit = nullptr;

    bool removed() const { return mblnRemoved; }
    void cmdRemove_Click();

private:
    bool mblnRemoved = false;
};
