// The attach window on the embedded server: a copied database file is attached (with its log
// file and as a single file), the refusals name the box to fill, and a failed attach keeps the
// window open with its entries.

#include "core/CatalogNoticeBoxes.h"
#include "core/frmAttachDb.h"
#include "db/AttachDatabase.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Before each test the engine holds database Src with a single row of value 7. Its data file is
// copied to a path holding a blank and a non-ASCII letter, next to an empty file that serves as
// the log.
class AttachWindow : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCatalogNotices();
        ASSERT_TRUE(fx.load(QStringLiteral("CREATE DATABASE [Src]\nGO\nUSE [Src]\nGO\nCREATE TABLE [T] ([a] int)\n"
                                           "GO\nINSERT INTO [T] ([a]) VALUES (7)\nGO\n")));
        // The old sysdatabases view gives the data-file path of Src; the value is trimmed before
        // it is used as the copy source.
        const auto rs = fx.query(QStringLiteral("master"), QStringLiteral("SELECT filename FROM sysdatabases WHERE "
                                                                          "name = 'Src'"));
        source = rs.rows.value(0).value(0).toString().trimmed();
        ASSERT_FALSE(source.isEmpty());
        // The blank and the non-ASCII letter in the name make attaching check that such paths
        // reach the server intact.
        mdf = qbltest::TestHome() + QStringLiteral("/Copy Ü.mdf");
        ldf = qbltest::TestHome() + QStringLiteral("/Copy_log.ldf");
        ASSERT_TRUE(QFile::copy(source, mdf));
        // Opening for writing creates the log file empty, so the window's checks find a log file
        // that exists.
        QFile log(ldf);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // Panel 0's current server becomes the fixture's server, which ShowUp(0) below attaches
        // to.
        gudtCurServer[0] = tServer{};
        gudtCurServer[0].strName = fx.serverName();
        glngCursorLocation = 3;
        glngCommandTimeout = 30;
    }
    // txtPath is indexed as data 0, log 1, name 2; the refusal cases use the same numbers for
    // focus.
    static void fill(frmAttachDb *w, const QString &name, const QString &data, const QString &log) {
        w->txtPath[2]->setText(name);
        w->txtPath[0]->setText(data);
        w->txtPath[1]->setText(log);
    }
    int rowsIn(const QString &db) {
        const auto rs = fx.query(db, QStringLiteral("SELECT [a] FROM [T]"));
        // -1 stands for no rows, so a database that is missing or empty never passes for the value
        // 7.
        return rs.rows.isEmpty() ? -1 : rs.rows[0][0].toInt();
    }
    qbltest::EngineFixture fx{QStringLiteral("attach")};
    QString source, mdf, ldf;
};

} // namespace

TEST_F(AttachWindow, RefusalsNameTheBoxToFill) {
    // A path under the test home that is never created.
    const QString missing = qbltest::TestHome() + QStringLiteral("/none.mdf");
    // focus is the txtPath index expected to hold focus after the refusal; the fourth case pads
    // the missing path with blanks, and the message expects them trimmed.
    const struct {
        const char *name;
        QString data;
        QString log;
        QString message;
        int focus;
    } cases[] = {
        {"   ", mdf, ldf, QStringLiteral("Please specify database name."), 2},
        {"X", QString(), ldf, QStringLiteral("Please specify database file."), 0},
        {"X", mdf, QStringLiteral("  "), QStringLiteral("Please specify log file."), 1},
        {"X", QStringLiteral(" ") + missing + u' ', ldf,
         QStringLiteral("File ") + missing + QStringLiteral(" doesn't exist."), 0},
        {"X", mdf, missing, QStringLiteral("File ") + missing + QStringLiteral(" doesn't exist."), 1},
    };
    // ShowUp blocks until the window closes, so the checks are queued to run once the window's own
    // loop shows it.
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmAttachDb *>(modal);
        for (const auto &c : cases) {
            fill(w, QString::fromUtf8(c.name), c.data, c.log);
            qbltest::ExpectMsgBox(c.message, vbOK, QString(), vbExclamation);
            w->cmdOK->click();
            EXPECT_TRUE(w->isVisible());
            // Either the application's focus widget or the window's own counts, so the check holds
            // even when the window is not the active one.
            EXPECT_EQ(QApplication::focusWidget() == w->txtPath[c.focus] || w->focusWidget() == w->txtPath[c.focus],
                      true)
                << c.message.toStdString();
        }
        // Esc closes the window without attaching, so ShowUp returns false.
        QTest::keyClick(w->txtPath[0], Qt::Key_Escape);
    });
    frmAttachDb window;
    EXPECT_FALSE(window.ShowUp(0));
    // All the refusals together leave no database named X.
    EXPECT_EQ(qbltest::Rows(fx.query(QStringLiteral("master"),
                                     QStringLiteral("SELECT COUNT(*) FROM sysdatabases WHERE name = 'X'"))),
              QStringList{"0"});
}

TEST_F(AttachWindow, AttachesACopiedFileThenRefusesTheNameTaken) {
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmAttachDb *>(modal);
        // Blanks around the name are trimmed: rowsIn later queries Copy.
        fill(w, QStringLiteral(" Copy "), mdf, ldf);
        qbltest::ExpectMsgBox(QStringLiteral("Attached Successfully"), vbOK);
        QTest::keyClick(w->txtPath[1], Qt::Key_Return); // Enter in any box attaches
    });
    frmAttachDb window;
    EXPECT_TRUE(window.ShowUp(0));
    EXPECT_EQ(rowsIn(QStringLiteral("Copy")), 7);

    // The single-file form: the log box is emptied and locked; a name in use fails on the server,
    // the window stays with its entries and a second try with a free name succeeds.
    const QString mdf2 = qbltest::TestHome() + QStringLiteral("/Second.mdf");
    ASSERT_TRUE(QFile::copy(source, mdf2));
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmAttachDb *>(modal);
        // "copy" differs from the attached Copy only in case, and the server refuses it as taken.
        fill(w, QStringLiteral("copy"), mdf2, ldf);
        // Checking single file empties and disables the log box and its picker even though a log
        // path was filled.
        w->chkAttachSingleFile->setChecked(true);
        EXPECT_EQ(w->txtPath[1]->text(), QString());
        EXPECT_FALSE(w->txtPath[1]->isEnabled());
        EXPECT_FALSE(w->cmdFileSelect[1]->isEnabled());
        qbltest::ExpectMsgBox(QStringLiteral("Database 'copy' already exists."), vbOK, QString(), vbCritical);
        w->cmdOK->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->txtPath[2]->text(), QStringLiteral("copy"));
        // The data and log entries stay as filled, so only the name is changed for the second try.
        w->txtPath[2]->setText(QStringLiteral("Second"));
        qbltest::ExpectMsgBox(QStringLiteral("Attached Successfully"), vbOK);
        w->cmdOK->click();
    });
    frmAttachDb single;
    EXPECT_TRUE(single.ShowUp(0));
    EXPECT_EQ(rowsIn(QStringLiteral("Second")), 7);
}

TEST_F(AttachWindow, ClearingSingleFileLeavesTheLogBoxEmptyAndCancelledPickerKeepsTheText) {
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmAttachDb *>(modal);
        // Checking and then unchecking does not bring back the log text cleared by the check; the
        // box is only enabled again.
        w->txtPath[1]->setText(ldf);
        w->chkAttachSingleFile->setChecked(true);
        w->chkAttachSingleFile->setChecked(false);
        EXPECT_EQ(w->txtPath[1]->text(), QString());
        EXPECT_TRUE(w->txtPath[1]->isEnabled());
        w->txtPath[0]->setText(QStringLiteral("kept"));
        // nullopt answers the next file dialog as cancelled, which must leave the box's text
        // alone.
        qbltest::ExpectFileDialog(std::nullopt);
        w->cmdFileSelect[0]->click();
        EXPECT_EQ(w->txtPath[0]->text(), QStringLiteral("kept"));
        qbltest::ExpectFileDialog(ldf);
        w->cmdFileSelect[1]->click();
        EXPECT_EQ(w->txtPath[1]->text(), ldf);
        // Both picker openings were recorded: the first titled for the data file, the second
        // filtered to log files.
        const auto requests = qbltest::FileDialogRequests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[0].title, QStringLiteral("Select Database File"));
        EXPECT_EQ(requests[1].nameFilters, QStringList{"SQL Server Log files (*.ldf)"});
        w->cmdCancel->click();
    });
    frmAttachDb window;
    EXPECT_FALSE(window.ShowUp(0));
}

// A name with a port is taken as a remote server whose paths are not checked locally; a name with
// the embedded: prefix counts as local.
TEST(AttachDatabaseFiles, RemotePathsAreTheServersAndGoUnchecked) {
    tServer remote;
    remote.strName = QStringLiteral("dbhost,1433");
    EXPECT_FALSE(ServerFilesAreLocal(remote));
    tServer embedded;
    embedded.strName = QStringLiteral("embedded:demo");
    EXPECT_TRUE(ServerFilesAreLocal(embedded));
}
