#pragma once
// The object search windows: the user types the first letters of a name, the window lists the
// objects of a panel's database whose names begin with them, and hands the chosen object (its
// bare name and id) back to the main window, which selects it in the panel's object list.
// frmSearchForObject searches the panel's current type; frmSearchForObject_Gen lets the user
// choose the type (F6 goes to its combo) and hands that type back as well; its prompt names the
// type chosen. Enter presses Search; Enter on a hit of the list, as a double-click on it, takes that
// object as OK does; Enter on a focused button presses that button.
//
// The typed text goes into the list query as a LIKE prefix with its single quotes doubled; % and _
// keep their wildcard meaning.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PvListBox;
class ScriptPane;

class frmSearchForObject : public QDialog {
    Q_OBJECT
public:
    explicit frmSearchForObject(QWidget *parent = nullptr) : frmSearchForObject(false, parent) {}

    // Shows the window modally for the type on the panel's server (0 source, 1 target) and
    // database. Returns whether a search ran or an object was chosen; selObjectName and
    // selObjectId receive the chosen object ("" and -1 until one is chosen).
    bool ShowUp(int objectType, int serverIndex, const QString &dbName, QString &selObjectName, int &selObjectId);

    QLineEdit *txtFind = nullptr;
    QPushButton *cmdFind = nullptr;
    PvListBox *pvlSqlObj = nullptr;  // the hit list (pvlSqlObj(0))
    ScriptPane *txtTXProc = nullptr; // a pane the search does not fill (txtTXProc(0))
    QLabel *lblGen = nullptr;        // the prompt
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QComboBox *cmbType = nullptr; // frmSearchForObject_Gen only
    QLabel *lblServer1 = nullptr; // frmSearchForObject_Gen only
    QLabel *lblDb1 = nullptr;     // frmSearchForObject_Gen only

protected:
    frmSearchForObject(bool general, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void Form_Load();

    int mlngServerIndex = 0;
    QString mstrDbName;
    int menmObjectType = 0;
    int menmUserSelObjectType = 0;
    QString mstrObjectTypeName;
    QString mstrPrompt;
    bool mblnActivated = false;
    bool mblnBusy = false;
    bool mblnFound = false;
    QString mstrSelObjectName;
    int mlngSelObjectId = -1;

private:
    void cmdFind_Click();
    void cmdOK_Click();
    void cmbType_Click();
    // The type the prompt, its label and the window's messages name.
    void setPromptType(int objectType);
    QString moduleName() const;
    const bool m_general;
};

class frmSearchForObject_Gen : public frmSearchForObject {
    Q_OBJECT
public:
    explicit frmSearchForObject_Gen(QWidget *parent = nullptr) : frmSearchForObject(true, parent) {}

    // As frmSearchForObject::ShowUp; userSelObjectType receives the type chosen in the combo when
    // the result is true.
    bool ShowUp(int objectType, int serverIndex, const QString &dbName, QString &selObjectName, int &selObjectId,
                int &userSelObjectType);
};
