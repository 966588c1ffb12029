#pragma once
// frmListObjects ("List Objects"): the picker of a selective compare-all. It lists the objects of
// one type in the source and the target database side by side, each with check boxes, and hands
// back the ticked names of both sides. Ticking an object ticks (or unticks) the object of exactly
// the same name (case counts) on the other side. Names are those of the compare-all lists, so a
// picked name matches the run's listed names.

#include <QDialog>
#include <QHash>
#include <QStringList>

class PvListBox;
class QLabel;
class QPushButton;

// What the user picked.
struct tPickedObjects {
    bool ok = false;          // OK was pressed (with at least one tick on each side)
    bool selectedAll = false; // every object of both lists was ticked
    int count1 = 0;           // ticked in the source
    int count2 = 0;           // ticked in the target
    QStringList names1;       // ticked source names, in list order (only when ok)
    QStringList names2;
};

class frmListObjects : public QDialog {
    Q_OBJECT
public:
    explicit frmListObjects(QWidget *parent = nullptr);

    // Lists the objects of the type in both databases (servers of gudtCurServer), shows the
    // window modally and returns the picks; Cancel, Esc or closing give ok false.
    tPickedObjects ShowUp(const QString &dbName1, const QString &dbName2, int objectType);

    void cmdSelectAll_Click() { CheckAll(true); }
    void cmdDeselectAll_Click() { CheckAll(false); }
    void cmdOK_Click();
    void cmdHelp_Click();

    QLabel *lblObjectType = nullptr;
    QLabel *lblServer1 = nullptr, *lblDb1 = nullptr, *lblServer2 = nullptr, *lblDb2 = nullptr;
    PvListBox *pvlSqlObj[2] = {};
    QPushButton *cmdSelectAll = nullptr, *cmdDeselectAll = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr,
                *cmdHelp = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void LoadList(int side, const QString &database, int objectType);
    void CheckAll(bool state);
    // Copies a tick to the same-named object of the other list.
    void ItemCheck(int side, int row, bool checked);

    QHash<QString, int> m_rowByName[2]; // first row of each name
    bool m_copying = false;
    tPickedObjects m_picked;
};
