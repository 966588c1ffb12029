#include "platform/MsgBox.h"
#include "platform/ShellExec.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "support/WriteFailure.h"
#include "widgets/WindowHelpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(WindowHelpers, CopyToFileWithPresetPathWritesTrimmedTextWithoutDialog) {
    const QString path = qbltest::TestHome() + "/out.txt";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content that is longer than the new one");
    old.close();
    QString saved = "junk";
    EXPECT_TRUE(CopyToFile("  \r\nline ü\r\n  ", "Report", nullptr, saved, path));
    EXPECT_EQ(saved, path);
    EXPECT_EQ(readAll(path), QString("\r\nline ü\r\n").toUtf8());
    EXPECT_TRUE(qbltest::FileDialogRequests().isEmpty());
}

// The dialog proposes the documents folder, which a user can write (the program folder often not).
TEST(WindowHelpers, CopyToFileAsksForTheFile) {
    qbltest::UseTempProgramFolder();
    const QString chosen = qbltest::TestHome() + "/chosen.txt";
    qbltest::ExpectFileDialog(chosen);
    QString saved;
    EXPECT_TRUE(CopyToFile("text", "CompareReport", nullptr, saved));
    EXPECT_EQ(saved, chosen);
    EXPECT_EQ(readAll(chosen), QByteArray("text"));
    const FileDialogRequest req = qbltest::FileDialogRequests().value(0);
    EXPECT_FALSE(req.open);
    EXPECT_EQ(req.title, "Specify Target File");
    EXPECT_EQ(req.fileName, qbltest::TestHome() + "/Documents/CompareReport.txt");
    EXPECT_EQ(req.nameFilters, QStringList{"*.* (*)"});
    EXPECT_TRUE(req.confirmOverwrite);
}

TEST(WindowHelpers, CopyToFileCancelAndEmptyText) {
    QString saved = "junk";
    qbltest::ExpectFileDialog(std::nullopt);
    EXPECT_FALSE(CopyToFile("text", "x", nullptr, saved));
    EXPECT_EQ(saved, "");
    saved = "junk";
    EXPECT_FALSE(CopyToFile("   ", "x", nullptr, saved, qbltest::TestHome() + "/never.txt"));
    EXPECT_EQ(saved, "");
    EXPECT_FALSE(QFile::exists(qbltest::TestHome() + "/never.txt"));
}

// A write that fails is reported with the file and the system's reason, and keeps the old file.
TEST(WindowHelpers, CopyToFileReportsAWriteFailureWithTheFileAndTheReason) {
    const QString kept = qbltest::TestHome() + "/kept.txt";
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const struct {
        QString path;
        rlim_t sizeLimit; // 0: none; else the disk is full beyond it
        const char *why;
    } cases[] = {
        {qbltest::TestHome() + "/no/folder/out.txt", 0, "No such file or directory"},
        {kept, 2, "File too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QStringList logged;
        SetErrorLogWriter([&](const QString &line) { logged << line; });
        const QString text = "Error in Sub CopyToFile, error nr 75 (The file " + c.path + " could not be written (" +
                             c.why + "); its previous contents were kept.).";
        qbltest::ExpectMsgBox(text, vbOK, "Quorbel", vbCritical);
        QString saved = "junk";
        {
            std::optional<qbltest::FileSizeLimit> full;
            if (c.sizeLimit)
                full.emplace(c.sizeLimit);
            EXPECT_FALSE(CopyToFile("a longer report", "x", nullptr, saved, c.path));
        }
        EXPECT_EQ(saved, "");
        EXPECT_EQ(logged.join('\n'), text);
        SetErrorLogWriter(nullptr);
    }
    EXPECT_EQ(readAll(kept), QByteArray("old"));
}

// The program's own files are never written over, however the path spells them: the store of the
// saved comparisons, chosen in the dialog, through a link or through "..", or given as the preset
// path, is refused with a message that names the file, and the store stays as it was. Chosen in
// the dialog, it is refused at once and the dialog comes back (here cancelled).
TEST(WindowHelpers, CopyToFileNeverWritesOverTheProgramsOwnFiles) {
    const QString dataFolder = gstrDataFolder, compsIni = gstrCompsIni;
    gstrDataFolder = qbltest::TestHome() + "/data/";
    ASSERT_TRUE(QDir().mkpath(gstrDataFolder));
    gstrCompsIni = gstrDataFolder + "qbl_comps.ini";
    const QByteArray store = "[Nightly]\r\nId=1\r\n";
    {
        QFile f(gstrCompsIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(store);
    }
    const QString link = qbltest::TestHome() + "/comps-link.txt";
    ASSERT_TRUE(QFile::link(gstrCompsIni, link));
    for (const QString &path : {gstrCompsIni, link, gstrDataFolder + "../data/qbl_comps.ini"})
        for (const bool preset : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (preset ? " preset" : " chosen"));
            if (!preset)
                qbltest::ExpectFileDialog(path);
            qbltest::ExpectMsgBox("The file " + path +
                                      " is one of the program's own files (the saved comparisons): an export never "
                                      "writes over it. Choose another file.",
                                  vbOK, "Quorbel", vbExclamation);
            if (!preset)
                qbltest::ExpectFileDialog(std::nullopt);
            QString saved = "junk";
            EXPECT_FALSE(CopyToFile("a report", "Report", nullptr, saved, preset ? path : QString()));
            EXPECT_EQ(saved, "");
            EXPECT_EQ(readAll(gstrCompsIni), store);
        }
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link is kept too";
    gstrDataFolder = dataFolder;
    gstrCompsIni = compsIni;
}

TEST(WindowHelpers, SendToNotepadWritesTheFileAndOpensTheEditor) {
    const QString app = qbltest::UseTempProgramFolder();
    SendToNotepad(nullptr, "  hello\r\nworld  ");
    const QStringList files = QDir(app).entryList({"*.tmp"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{14}\\.tmp$").match(files[0]).hasMatch());
    EXPECT_EQ(readAll(app + "/" + files[0]), QByteArray("hello\r\nworld"));
    const QList<ShellRequest> r = qbltest::ShellRequests();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].target, TextEditorProgram());
    EXPECT_EQ(r[0].arguments, QStringList{app + "/" + files[0]});
    EXPECT_EQ(r[0].workingFolder, app);
}

TEST(WindowHelpers, SendToNotepadRefusesEmptyTextAndReportsFailures) {
    const QString app = qbltest::UseTempProgramFolder();
    qbltest::ExpectMsgBox("There is nothing to send to the Notepad.", vbOK, "Quorbel", vbInformation);
    SendToNotepad(nullptr, "   ");
    EXPECT_TRUE(QDir(app).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(qbltest::ShellRequests().isEmpty());

    SetShellRecordingResult(kShellFileNotFound);
    qbltest::ExpectMsgBox("Error on LaunchProgram: 2", vbOK, "Quorbel", vbOKOnly);
    SendToNotepad(nullptr, "x");

    // Neither the program folder nor the fallback folder can be written.
    QDir(app).removeRecursively();
    qputenv("XDG_DATA_HOME", (qbltest::TestHome() + "/notes.txt/share").toUtf8());
    QFile blocker(qbltest::TestHome() + "/notes.txt");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qbltest::ExpectMsgBox("Error in Sub cmdSendToNotepad_Click, error nr 75 (Path/File access error).", vbOK, "Quorbel",
                          vbCritical);
    SendToNotepad(nullptr, "x");
}

// A program folder that cannot be written hands the file over from the folder the logs use.
TEST(WindowHelpers, SendToNotepadFallsBackToTheWritableDataFolder) {
    const QString app = qbltest::UseTempProgramFolder();
    QDir(app).removeRecursively();
    SendToNotepad(nullptr, "hello");
    const QString data = qbltest::TestHome() + "/.local/share/quorbel";
    const QStringList files = QDir(data).entryList({"*.tmp"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readAll(data + "/" + files[0]), QByteArray("hello"));
    ASSERT_EQ(qbltest::ShellRequests().size(), 1);
    EXPECT_EQ(qbltest::ShellRequests()[0].arguments, QStringList{data + "/" + files[0]});
}

TEST(WindowHelpers, OpenWebAddress) {
    OpenWebAddress(nullptr, "https://example.com/a%20b");
    ASSERT_EQ(qbltest::ShellRequests().size(), 1);
    EXPECT_EQ(qbltest::ShellRequests()[0].target, "https://example.com/a%20b");
    SetShellRecordingResult(kShellNoAssociation);
    qbltest::ExpectMsgBox("Error on launching URL: 31", vbOK, "Quorbel", vbOKOnly);
    OpenWebAddress(nullptr, "nothing://x");
}

TEST(WindowHelpers, CenterFormAndIsFormLoaded) {
    QDialog frm;
    frm.setObjectName("frmOptions");
    frm.resize(200, 100);
    CenterForm(&frm);
    const QRect screen = frm.screen()->geometry();
    EXPECT_EQ(frm.x(), screen.x() + (screen.width() - 200) / 2);
    EXPECT_EQ(frm.y(), screen.y() + (screen.height() - 100) / 2);
    EXPECT_TRUE(IsFormLoaded("FRMOPTIONS"));
    EXPECT_FALSE(IsFormLoaded("frmAbout"));
    const QSize s = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(IsScreen640x480(), s == QSize(640, 480));
}

TEST(WindowHelpers, CenterFormUsesTheSizeTheWindowWillShowWith) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(QSize(1024, 768), screen.size()) << "the harness's screen";
    struct Case {
        const char *what;
        QSize resizedTo; // empty: never resized
    };
    const Case cases[] = {{"laid out, never resized", QSize()}, {"resized below its layout's minimum", QSize(50, 20)}};
    for (const Case &c : cases) {
        QDialog frm;
        auto *layout = new QVBoxLayout(&frm);
        auto *list = new QListWidget;
        list->setMinimumSize(500, 400);
        layout->addWidget(list);
        layout->addWidget(new QLabel(QStringLiteral("Type the first letters of the name of the table")));
        if (c.resizedTo.isValid())
            frm.resize(c.resizedTo);
        CenterForm(&frm);
        frm.show();
        QApplication::processEvents();
        const QRect shown = frm.frameGeometry();
        EXPECT_GE(shown.width(), 500) << c.what;
        // Within the frame's margins of the centre: the top-left corner is placed for the inner size.
        EXPECT_LE(std::abs(shown.center().x() - screen.center().x()), 16) << c.what;
        EXPECT_LE(std::abs(shown.center().y() - screen.center().y()), 16) << c.what;
    }
}

// Each text handed to the editor gets a file of its own: a second one in the same second does not
// replace the first (the editor may still have it open), and a link planted under the name, even
// one that leads nowhere, is neither followed nor replaced.
TEST(WindowHelpers, SendToNotepadMakesANewFileEachTimeAndFollowsNoLink) {
    const QString app = qbltest::UseTempProgramFolder();
    const QString elsewhere = qbltest::TestHome() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 120; ++s) {
        const QString stamp = now.addSecs(s).toString("yyyyMMddHHmmss");
        ASSERT_TRUE(QFile::link(elsewhere + "/" + stamp, app + "/" + stamp + ".tmp"));
    }
    SendToNotepad(nullptr, "first");
    SendToNotepad(nullptr, "second");
    QStringList texts;
    for (const QFileInfo &f : QDir(app).entryInfoList({"*.tmp"}, QDir::Files))
        if (!f.isSymLink())
            texts << QString::fromUtf8(readAll(f.absoluteFilePath()));
    texts.sort();
    EXPECT_EQ(texts, QStringList({"first", "second"}));
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    const QList<ShellRequest> r = qbltest::ShellRequests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_NE(r[0].arguments, r[1].arguments);
    for (const ShellRequest &request : r)
        EXPECT_FALSE(QFileInfo(request.arguments.value(0)).isSymLink()) << request.arguments.value(0).toStdString();
}

} // namespace
