#include "core/frmSearchForObject.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/CatalogFill.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "util/modStrings.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/WindowHelpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Clears a flag when it goes out of scope.
struct ClearOnExit {
    bool &flag;
    ~ClearOnExit() { flag = false; }
};

} // namespace

frmSearchForObject::frmSearchForObject(bool general, QWidget *parent) : QDialog(parent), m_general(general) {
    setObjectName(general ? QStringLiteral("frmSearchForObject_Gen") : QStringLiteral("frmSearchForObject"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    int row = 0;
    if (general) {
        lblServer1 = new QLabel(this);
        lblServer1->setObjectName(QStringLiteral("lblServer1"));
        lblDb1 = new QLabel(this);
        lblDb1->setObjectName(QStringLiteral("lblDb1"));
        cmbType = new QComboBox(this);
        cmbType->setObjectName(QStringLiteral("cmbType"));
        cmbType->setToolTip(QStringLiteral("Select object type (F6)"));
        grid->addWidget(new QLabel(QStringLiteral("Server"), this), row, 0);
        grid->addWidget(lblServer1, row++, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Database"), this), row, 0);
        grid->addWidget(lblDb1, row++, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Object type"), this), row, 0);
        grid->addWidget(cmbType, row++, 1, 1, 2);
        connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { cmbType_Click(); });
    }
    lblGen = new QLabel(this);
    lblGen->setObjectName(QStringLiteral("lblGen_0"));
    lblGen->setWordWrap(true);
    grid->addWidget(lblGen, row++, 0, 1, 3);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    cmdFind = new QPushButton(QStringLiteral("Search"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    grid->addWidget(txtFind, row, 0, 1, 2);
    grid->addWidget(cmdFind, row++, 2);
    pvlSqlObj = new PvListBox(this);
    pvlSqlObj->setObjectName(QStringLiteral("pvlSqlObj_0"));
    grid->addWidget(pvlSqlObj, row++, 0, 1, 3);
    txtTXProc = new ScriptPane(this);
    txtTXProc->setObjectName(QStringLiteral("txtTXProc_0"));
    txtTXProc->setVisible(false);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    grid->addWidget(cmdOK, row, 1);
    grid->addWidget(cmdCancel, row, 2);
    for (QPushButton *b : {cmdFind, cmdOK, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(pvlSqlObj, &QTreeWidget::itemDoubleClicked, this, [this] { cmdOK->click(); });
    LetButtonsTakeEnter(this);
}

QString frmSearchForObject::moduleName() const { return objectName(); }

bool frmSearchForObject::ShowUp(int objectType, int serverIndex, const QString &dbName, QString &selObjectName,
                                int &selObjectId) {
    mblnFound = false;
    menmObjectType = objectType;
    mstrSelObjectName.clear();
    mlngSelObjectId = -1;
    selObjectName.clear();
    selObjectId = -1;
    mlngServerIndex = serverIndex;
    mstrDbName = dbName;
    mblnActivated = false;
    Form_Load();
    exec();
    if (mblnFound) {
        selObjectName = mstrSelObjectName;
        selObjectId = mlngSelObjectId;
    }
    return mblnFound;
}

bool frmSearchForObject_Gen::ShowUp(int objectType, int serverIndex, const QString &dbName, QString &selObjectName,
                                    int &selObjectId, int &userSelObjectType) {
    const bool found = frmSearchForObject::ShowUp(objectType, serverIndex, dbName, selObjectName, selObjectId);
    if (found)
        userSelObjectType = menmUserSelObjectType;
    return found;
}

void frmSearchForObject::Form_Load() {
    setPromptType(menmObjectType);
    setWindowTitle(m_general ? QStringLiteral("Find Object") : QStringLiteral("Find ") + mstrObjectTypeName);
    if (m_general) {
        lblServer1->setText(gudtCurServer[mlngServerIndex].strName);
        lblDb1->setText(mstrDbName);
        FillObjectTypeCombo(cmbType);
        SelectObjectType(cmbType, menmObjectType, mblnBusy, false);
        menmUserSelObjectType = menmObjectType;
    }
    // Centred with the size its texts give it.
    CenterForm(this);
}

void frmSearchForObject::setPromptType(int objectType) {
    mstrObjectTypeName = GetObjectTypeName(objectType, true);
    mstrPrompt = QStringLiteral("Type the first letters of the name of the ") + mstrObjectTypeName.toLower() +
                 QStringLiteral(" you want to search for");
    lblGen->setText(mstrPrompt + QStringLiteral(" and click button 'Search'."));
}

void frmSearchForObject::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    mblnActivated = true;
    txtFind->setFocus();
}

void frmSearchForObject::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a hit opens it, as a double-click does; elsewhere it presses Search.
        if (focusWidget() == pvlSqlObj && pvlSqlObj->currentItem())
            cmdOK->click();
        else
            cmdFind->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    case Qt::Key_F6:
        if (m_general) {
            cmbType->setFocus();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void frmSearchForObject::cmdFind_Click() {
    if (!mblnActivated || mblnBusy)
        return;
    mblnBusy = true;
    ClearOnExit clear{mblnBusy};
    try {
        const QString text = TrimBlanks(txtFind->text());
        if (text.isEmpty()) {
            MsgBox(mstrPrompt + u'.', vbExclamation);
            txtFind->setFocus();
            return;
        }
        const QString condition =
            QStringLiteral("LIKE '") + QString(text).replace(u'\'', QStringLiteral("''")) + QStringLiteral("%'");
        LoadObjects(gudtCurServer[mlngServerIndex], pvlSqlObj, txtTXProc,
                    m_general ? menmUserSelObjectType : menmObjectType, mstrDbName, false, condition);
        mblnFound = true;
    } catch (const std::exception &e) {
        ReportException(e, moduleName(), QStringLiteral("cmdFind_Click"));
    }
}

void frmSearchForObject::cmdOK_Click() {
    if (!mblnActivated || mblnBusy)
        return;
    mblnBusy = true;
    try {
        if (pvlSqlObj->Count() < 1) {
            mblnBusy = false;
            accept();
            return;
        }
        const int row = pvlSqlObj->SelectedIndex();
        QString rest;
        const QString name = GetLastWord(pvlSqlObj->CellText(row, 0), rest, QStringLiteral("."));
        if (name.isEmpty()) {
            MsgBox(QStringLiteral("Please select the ") + mstrObjectTypeName.toLower() +
                       QStringLiteral(" you want to view."),
                   vbInformation, QStringLiteral("Cannot View"));
        } else {
            mstrSelObjectName = name;
            mlngSelObjectId = pvlSqlObj->CellText(row, 2).toInt();
            mblnFound = true;
        }
    } catch (const std::exception &e) {
        ReportException(e, moduleName(), QStringLiteral("cmdOK_Click"));
    }
    mblnBusy = false;
    if (mblnFound)
        accept();
}

void frmSearchForObject::cmbType_Click() {
    if (!mblnActivated || mblnBusy)
        return;
    menmUserSelObjectType = cmbType->currentData().toInt();
    setPromptType(menmUserSelObjectType); // the prompt and the messages name the chosen type
}
