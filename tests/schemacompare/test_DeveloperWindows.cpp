// The comment-stripping developer window and the colour legend.

#include "controls/ScriptPane.h"
#include "schemacompare/StripCommentsWindow.h"
#include "schemacompare/frmColorSchema.h"
#include "schemacompare/modIgnoreComments.h"

#include "TestPrinters.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString kStripped =
    QStringLiteral("USE Northwind\r\nGO\r\nSELECT * FROM Employees\r\nGO\r\n\r\r\nSELECT * FROM Products\r\nGO\r\n\r\n"
                   "SELECT EmployeeID,abLastName\r\nFrom Employees\r\n\r\nUSE Northwind\nGO\r\nUpdate Products\r\n"
                   "SET UnitPrice = UnitPrice * .9a\nGO\r\n");

} // namespace

TEST(frmSpare, SampleWithoutComments) { EXPECT_EQ(StripCommentsFromProc(frmSpare::SampleScript()), kStripped); }

TEST(frmSpare, OkShowsTheStrippedSample) {
    frmSpare f;
    EXPECT_EQ(f.windowTitle(), "Form1");
    EXPECT_EQ(f.txtTXProc[0]->lineCount(), 24);
    f.cmdOK->click();
    // The pane shows the lone CR and LF as line breaks of their own.
    QString shown = kStripped;
    shown.replace("\r\n", "\n").replace('\r', '\n');
    EXPECT_EQ(f.txtTXProc[1]->text(), shown);

    f.txtTXProc[0]->setText(QString());
    f.cmdOK->click();
    EXPECT_EQ(f.txtTXProc[1]->text(), QString());
}

TEST(frmColorSchema, LegendRows) {
    frmColorSchema f;
    EXPECT_EQ(f.windowTitle(), "Color Schema");
    EXPECT_EQ(f.lblGen[0]->text(), "Following colors are used to mark differences in structure of compared objects.");
    const char *texts[4] = {"Inserted (exists only in target)", "Deleted (exists only in source)", "Changed",
                            "Not Changed"};
    const QColor colours[5] = {QColor(122, 195, 217), QColor(255, 192, 192), QColor(192, 255, 192),
                               QColor(255, 255, 255), QColor(255, 255, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.lblGen[i + 1]->text(), QString::fromLatin1(texts[i]));
        EXPECT_EQ(f.lblCol[i]->palette().color(QPalette::Window), colours[i]) << i;
        EXPECT_FALSE(f.lblCol[i]->isHidden());
        if (i > 0) {
            EXPECT_EQ(f.lblCol[i]->y() - f.lblCol[i - 1]->y(), 24);
        }
    }
    EXPECT_EQ(f.lblCol[4]->palette().color(QPalette::Window), colours[4]);
    EXPECT_TRUE(f.lblCol[4]->isHidden());
    EXPECT_EQ(f.cmdCancel->text(), "&Close");
    f.show();
    f.cmdCancel->click();
    EXPECT_FALSE(f.isVisible());
}
