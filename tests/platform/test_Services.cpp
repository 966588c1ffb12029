// The desktop services: shell execution, the modal driver, folders, system facts, guards; and the
// harness's font caches.
#include "platform/Hourglass.h"
#include "platform/ShellExec.h"
#include "platform/SystemInfo.h"
#include "platform/UserFolders.h"
#include "support/Harness.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <dlfcn.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {

TEST(ShellExec, TestsRecordInsteadOfLaunching) {
    ASSERT_TRUE(ShellRecording());
    qint64 pid = 7;
    EXPECT_EQ(ShellStartProgram("xdg-open", {"/tmp/a b.txt"}, "/tmp", &pid), kShellOk);
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(ShellOpen("", "https://example.com/"), kShellOk);
    SetShellRecordingResult(kShellNoAssociation);
    EXPECT_EQ(ShellOpen("open", "/nowhere"), kShellNoAssociation);
    const QList<ShellRequest> r = qbltest::ShellRequests();
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].target, "xdg-open");
    EXPECT_EQ(r[0].arguments, QStringList{"/tmp/a b.txt"});
    EXPECT_EQ(r[0].workingFolder, "/tmp");
    EXPECT_EQ(r[1].target, "https://example.com/");
    EXPECT_EQ(r[2].verb, "open");
}

TEST(ShellExec, FailureCodesWithoutLaunching) {
    // With recording off, requests that cannot succeed fail before anything is started.
    SetShellRecording(false);
    const int missingProgram = ShellStartProgram("/no/such/program", {}, QString());
    const int badFolder = ShellStartProgram("/bin/true", {}, "/no/such/folder");
    const int missingFile = ShellOpen("open", qbltest::TestHome() + "/missing.txt");
    const int missingPath = ShellOpen("open", "/no/such/folder/missing.txt");
    const int print = ShellOpen("print", qbltest::TestHome());
    SetShellRecording(true);
    EXPECT_EQ(missingProgram, kShellFileNotFound);
    EXPECT_EQ(badFolder, kShellPathNotFound);
    EXPECT_EQ(missingFile, kShellFileNotFound);
    EXPECT_EQ(missingPath, kShellPathNotFound);
    EXPECT_EQ(print, kShellNoAssociation);
    EXPECT_FALSE(ShellProcessRunning(0));
    EXPECT_FALSE(ShellProcessRunning(-1));
}

TEST(ShellExec, TextEditorCanBeChosen) {
    qunsetenv("QBL_TEXT_EDITOR");
    EXPECT_EQ(TextEditorProgram(), "xdg-open");
    qputenv("QBL_TEXT_EDITOR", "mousepad");
    EXPECT_EQ(TextEditorProgram(), "mousepad");
    qunsetenv("QBL_TEXT_EDITOR");
}

TEST(ModalDriver, RunsOnTheNextModalWindow) {
    QDialog dlg;
    dlg.setObjectName("frmTest");
    auto *ok = new QPushButton("OK", &dlg);
    ok->setObjectName("cmdOK");
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QString seen;
    qbltest::OnNextModal([&](QWidget *w) {
        seen = w->objectName();
        qbltest::ClickButton(w, "cmdOK");
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, "frmTest");
}

TEST(ModalDriver, NestedModalsAreDrivenInTurn) {
    QDialog outer;
    QStringList order;
    qbltest::OnNextModal([&](QWidget *w) {
        order << "outer";
        qbltest::OnNextModal([&](QWidget *inner) {
            order << "inner";
            static_cast<QDialog *>(inner)->reject();
        });
        QDialog inner(w);
        inner.exec();
        static_cast<QDialog *>(w)->accept();
    });
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    EXPECT_EQ(order, (QStringList{"outer", "inner"}));
}

// Closes `dialog` the moment the harness is about to run a handed-over action (a queued call on
// the application object), i.e. after the window took the action and before it could run: a
// window that ends on its own at the worst moment.
class CloseOnHandOver : public QObject {
public:
    explicit CloseOnHandOver(QDialog &dialog) : dialog_(dialog) { qApp->installEventFilter(this); }
    ~CloseOnHandOver() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        if (target == qApp && event->type() == QEvent::MetaCall && dialog_.isVisible())
            dialog_.reject();
        return false;
    }

private:
    QDialog &dialog_;
};

TEST(ModalDriver, ActionTakenByAWindowThatClosesItselfGoesToTheNextModal) {
    QDialog progress;
    progress.setWindowTitle("Progress");
    CloseOnHandOver closing(progress);
    QDialog next;
    next.setObjectName("frmNext");
    QStringList seen;
    qbltest::OnNextModal([&](QWidget *w) {
        seen << w->objectName();
        static_cast<QDialog *>(w)->accept();
    });
    EXPECT_EQ(progress.exec(), QDialog::Rejected);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(next.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, QStringList{"frmNext"});
}

TEST(ModalDriver, ActionNoModalTakesFailsTheTest) {
    QDialog progress;
    progress.setWindowTitle("Progress");
    progress.setObjectName("frmProgress");
    CloseOnHandOver closing(progress);
    bool ran = false;
    qbltest::OnNextModal([&](QWidget *) { ran = true; });
    progress.exec();
    EXPECT_NONFATAL_FAILURE(qbltest::CheckModalActionsTaken(),
                            "no modal window took it (closed before it could run: \"Progress\" (frmProgress))");
    EXPECT_FALSE(ran);
    // A plain action that never met a window fails the same way.
    qbltest::OnNextModal([](QWidget *) {});
    EXPECT_NONFATAL_FAILURE(qbltest::CheckModalActionsTaken(), "no modal window took it");
}

TEST(Folders, ProgramDocumentsAndTemp) {
    EXPECT_FALSE(ProgramFolder().endsWith('/'));
    EXPECT_TRUE(QFileInfo(ProgramFolder()).isDir());
    const QString app = qbltest::UseTempProgramFolder();
    EXPECT_EQ(ProgramFolder(), app);
    const QString docs = DocumentsFolder();
    EXPECT_EQ(docs, qbltest::TestHome() + "/Documents");
    EXPECT_TRUE(QFileInfo(docs).isDir()); // made when missing
    EXPECT_FALSE(TempFolder().endsWith('/'));
    EXPECT_TRUE(IsOrdinaryFile(QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(IsOrdinaryFile(docs));
    EXPECT_FALSE(IsOrdinaryFile(""));
}

// Without HOME (a bare scheduler's environment) the home folder is the user database's, never the
// root of the file system; a HOME that is set is left alone.
TEST(Folders, HomeComesFromTheUserDatabaseWhenUnset) {
    const QByteArray home = qgetenv("HOME");
    const passwd *user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "unset");
        if (empty)
            qputenv("HOME", QByteArray());
        else
            qunsetenv("HOME");
        EXPECT_TRUE(UseHomeFromUserDatabase());
        EXPECT_EQ(qgetenv("HOME"), QByteArray(user->pw_dir));
        EXPECT_EQ(QDir::homePath(), QDir::cleanPath(QString::fromLocal8Bit(user->pw_dir)));
    }
    qputenv("HOME", home);
    EXPECT_TRUE(UseHomeFromUserDatabase());
    EXPECT_EQ(qgetenv("HOME"), home);
}

// A documents folder that cannot be made is no folder, and the lookup says which and why.
TEST(Folders, ADocumentsFolderThatCannotBeMadeSaysWhy) {
    const QByteArray home = qgetenv("HOME");
    const QString file = qbltest::TestHome() + "/home-is-a-file";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("HOME", QFile::encodeName(file));
    const DocumentsFolderLookup found = FindDocumentsFolder();
    qputenv("HOME", home);
    EXPECT_EQ(found.folder, QString());
    EXPECT_EQ(found.problem, "The documents folder " + file + "/Documents cannot be used (Not a directory).");
    EXPECT_EQ(FindDocumentsFolder().problem, QString());
}

TEST(SystemInfo, Facts) {
    EXPECT_FALSE(SysUserName().isEmpty());
    EXPECT_FALSE(SysComputerName().isEmpty());
    EXPECT_EQ(SysLanguageName().isEmpty(), false);
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$").match(SysNewGuid()).hasMatch());
    EXPECT_NE(SysNewGuid(), SysNewGuid());
    EXPECT_GT(SysOsMajorVersion(), 0);
}

TEST(Guards, BusyFlagAndHourglassAreRestoredOnException) {
    bool busy = false;
    try {
        BusyGuard guard(busy);
        HourglassGuard hourglass;
        EXPECT_TRUE(busy);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(busy);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        HourglassGuard h;
        h.release();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A flag shared with a Stop button is atomic; the guard gives it back the same way.
    std::atomic<bool> shared = true;
    {
        BusyGuard guard(shared, false);
        EXPECT_FALSE(shared);
    }
    EXPECT_TRUE(shared);
}

} // namespace

// Fontconfig writes a font folder's cache to the first cache folder of its configuration that it
// can write; a test program, and every program its tests start, must never write the machine's
// (/var/cache/fontconfig, which root may write): one short of memory while it scans the fonts
// leaves an empty cache there, and every program on the machine then finds no fonts.
TEST(FontCaches, AreWrittenInTheTestsCacheFolder) {
    void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        GTEST_SKIP() << "no fontconfig";
    const auto load = reinterpret_cast<void *(*)()>(dlsym(library, "FcInitLoadConfig"));
    const auto cacheDirs = reinterpret_cast<void *(*)(void *)>(dlsym(library, "FcConfigGetCacheDirs"));
    const auto next = reinterpret_cast<const char *(*)(void *)>(dlsym(library, "FcStrListNext"));
    const auto listDone = reinterpret_cast<void (*)(void *)>(dlsym(library, "FcStrListDone"));
    const auto configDone = reinterpret_cast<void (*)(void *)>(dlsym(library, "FcConfigDestroy"));
    ASSERT_TRUE(load && cacheDirs && next && listDone && configDone);
    void *config = load(); // as a program started now reads it
    ASSERT_NE(config, nullptr);
    void *dirs = cacheDirs(config);
    const char *first = dirs ? next(dirs) : nullptr;
    EXPECT_EQ(std::string(first ? first : ""), (qEnvironmentVariable("XDG_CACHE_HOME") + "/fontconfig").toStdString());
    if (dirs)
        listDone(dirs);
    configDone(config);
    dlclose(library);
}
