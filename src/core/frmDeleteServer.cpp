#include "core/frmDeleteServer.h"

#include "core/ServerList.h"
#include "platform/MsgBox.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/WindowHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

frmDeleteServer::frmDeleteServer(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDeleteServer"));
    setWindowTitle(QStringLiteral("Remove Server"));
    setModal(true);
    lblGen = new QLabel(QStringLiteral("Select Server to be removed from the list."), this);
    lblGen->setObjectName(QStringLiteral("lblGen"));
    lstServers = new QListWidget(this);
    lstServers->setObjectName(QStringLiteral("lstServers"));
    lstServers->setToolTip(QStringLiteral("List of SQL servers"));
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove->setToolTip(QStringLiteral("Remove selected server from the list"));
    cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Close dialog (Esc)"));
    cmdExit->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdExit);
    auto *all = new QVBoxLayout(this);
    all->addWidget(lblGen);
    all->addWidget(lstServers, 1);
    all->addLayout(buttons);
    resize(360, 260);

    connect(cmdRemove, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    FillServersList(lstServers);
    CenterForm(this);
    LetButtonsTakeEnter(this);
}

bool frmDeleteServer::ShowUp(QWidget *parent) {
    frmDeleteServer dlg(parent);
    dlg.exec();
    return dlg.mblnRemoved;
}

void frmDeleteServer::cmdRemove_Click() {
    const QList<QListWidgetItem *> selected = lstServers->selectedItems();
    if (selected.isEmpty()) {
        MsgBox(QStringLiteral("Please select the server to be removed from the list."), vbInformation);
        lstServers->setFocus();
        return;
    }
    // The first selected item in list order.
    QString name;
    for (int r = 0; r < lstServers->count(); ++r) {
        if (lstServers->item(r)->isSelected()) {
            name = lstServers->item(r)->text();
            break;
        }
    }
    const int answer = MsgBox(QStringLiteral("Are you sure that you want to remove\r\n\r\n") + name +
                                  QStringLiteral("\r\n\r\nfrom the list of servers?"),
                              vbYesNo | vbQuestion, QStringLiteral("Confirm Removing Server"));
    if (answer != vbYes)
        return;
    RemoveServer(name);
    LoadServers();
    ResetCurrentServers();
    mblnRemoved = true;
    accept();
}
