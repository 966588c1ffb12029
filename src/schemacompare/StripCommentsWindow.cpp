#include "schemacompare/StripCommentsWindow.h"

#include "controls/ScriptPane.h"
#include "schemacompare/PaneLines.h"
#include "schemacompare/modIgnoreComments.h"

#include <QPushButton>

frmSpare::frmSpare(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSpare"));
    setWindowTitle(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 520);
    for (int i = 0; i < 2; ++i) {
        txtTXProc[i] = new ScriptPane(this);
        txtTXProc[i]->setObjectName(QStringLiteral("txtTXProc%1").arg(i));
        txtTXProc[i]->setGeometry(8 + i * 446, 8, 438, 460);
        InitializeTXTextControl(*txtTXProc[i]);
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(796, 480, 96, 28);
    connect(cmdOK, &QPushButton::clicked, this, &frmSpare::cmdOK_Click);
    txtTXProc[0]->setText(SampleScript());
}

void frmSpare::cmdOK_Click() {
    // The pane shows every line break as one; the script is stripped with its breaks as CR LF.
    txtTXProc[1]->setText(StripCommentsFromProc(PaneTextCrLf(*txtTXProc[0])));
}

QString frmSpare::SampleScript() {
    static const char *const lines[] = {
        "USE Northwind",
        "GO",
        "-- First line of a multiple-line comment.",
        "-- Second line of a multiple-line comment.",
        "SELECT * FROM Employees",
        "GO",
        "",
        "/* First line of a multiple-line comment.",
        "   Second line of a multipl-line comment. */",
        "SELECT * FROM Products",
        "GO",
        "",
        "-- Using a comment in a Transact-SQL statement",
        "-- during diagnosis.",
        "SELECT EmployeeID,a/* FirstName, */bLastName",
        "From Employees",
        "",
        "-- Using a comment after the code on a line.",
        "USE Northwind--One more comment",
        "GO",
        "Update Products",
        "SET UnitPrice = UnitPrice * .9a-- Try to build market share.",
        "GO",
    };
    QString s;
    for (const char *l : lines)
        s += QString::fromLatin1(l) + QStringLiteral("\r\n");
    return s;
}
