#include "support/Harness.h"

#include "platform/MsgBox.h"
#include "platform/UserFolders.h"
#include "widgets/DesktopPresenter.h"
#include "widgets/MessageBoxPresenter.h"
#include "widgets/PlainLabels.h"
#include "widgets/PrinterService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace qbltest {
namespace {

struct ExpectedBox {
    QString prompt;
    int answer;
    QString title;
    int style;
};

struct ModalAction {
    std::function<void(QWidget *)> action;
    QPointer<QWidget> alreadyOpen; // the modal window active when the action was queued
    QStringList passedOver;        // windows that closed after taking it, before it could run
};

struct State {
    std::deque<ExpectedBox> expected;
    QStringList shown;
    std::unique_ptr<QTemporaryDir> home;
    std::deque<ModalAction> modals;
    std::deque<std::optional<QString>> fileAnswers;
    QList<FileDialogRequest> fileRequests;
    QTimer *modalTimer = nullptr;
    std::optional<ModalAction> handedOver; // taken by `handedTo`, about to run
    QPointer<QWidget> handedTo;
    QString handedToName;
    int testNumber = 0;              // tells a hand-over from an earlier test apart
    QPointer<QWidget> undrivenModal; // a modal window open with no action queued
    QElapsedTimer undrivenSince;
    std::function<void(QMessageBox *)> realBoxDrive; // set: real message boxes (UseRealMsgBoxes)
};

// Seconds a modal window may stay open without an action queued for it.
constexpr int kUndrivenModalLimitMs = 60000;

State &state() {
    static State s;
    return s;
}

QString normalised(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

int scriptedBox(const QString &prompt, int style, const QString &title) {
    State &s = state();
    s.shown << title + QLatin1String(": ") + prompt;
    if (s.expected.empty()) {
        ADD_FAILURE() << "unexpected message box \"" << title.toStdString() << "\": " << prompt.toStdString();
        return (style & 7) == vbYesNo || (style & 7) == vbYesNoCancel ? vbNo : vbOK;
    }
    ExpectedBox e = s.expected.front();
    s.expected.pop_front();
    EXPECT_EQ(normalised(e.prompt).toStdString(), normalised(prompt).toStdString()) << "message box text";
    if (!e.title.isEmpty()) {
        EXPECT_EQ(e.title.toStdString(), title.toStdString()) << "message box title";
    }
    if (e.style >= 0) {
        EXPECT_EQ(e.style, style) << "message box style for: " << prompt.toStdString();
    }
    return e.answer;
}

std::optional<QString> scriptedFileDialog(const FileDialogRequest &request) {
    State &s = state();
    s.fileRequests << request;
    if (s.fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog \"" << request.title.toStdString() << "\"";
        return std::nullopt;
    }
    std::optional<QString> answer = s.fileAnswers.front();
    s.fileAnswers.pop_front();
    return answer;
}

QString windowName(const QWidget *w) {
    return QLatin1Char('"') + w->windowTitle() + QLatin1String("\" (") + w->objectName() + QLatin1Char(')');
}

// Runs the handed-over action on its window; a window that closed in the meantime (a progress
// window that ends on its own, say) passes the action back to the front of the queue, for the
// next modal window to open.
void runHandedOver(int testNumber) {
    State &s = state();
    if (s.testNumber != testNumber || !s.handedOver)
        return;
    ModalAction pending = std::move(*s.handedOver);
    s.handedOver.reset();
    if (s.handedTo && s.handedTo->isVisible()) {
        pending.action(s.handedTo);
        return;
    }
    pending.passedOver << s.handedToName;
    s.modals.push_front(std::move(pending));
}

// Boxes open at once beyond which a real box is taken for a runaway (a box that opens a box).
constexpr int kMaxRealBoxesOpen = 3;

// Runs the test's driver on a real message box once it is shown, then closes what it left open.
class RealBoxWatcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (!box || event->type() != QEvent::Show || !state().realBoxDrive)
            return false;
        State &s = state();
        s.shown << box->windowTitle() + QLatin1String(": ") + box->text();
        if (openBoxes() > kMaxRealBoxesOpen) {
            ADD_FAILURE() << "message box opened on top of " << kMaxRealBoxesOpen
                          << " others: " << box->text().toStdString();
            QTimer::singleShot(0, box, [box] { box->reject(); });
            return false;
        }
        QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box), n = s.testNumber] {
            if (!box || state().testNumber != n || !state().realBoxDrive)
                return;
            const auto drive = state().realBoxDrive;
            drive(box);
            QApplication::processEvents();
            if (box && box->isVisible()) {
                ADD_FAILURE() << "message box still open after its driver ran: " << box->text().toStdString();
                box->reject();
            }
        });
        return false;
    }

private:
    static int openBoxes() {
        int open = 0;
        const QWidgetList all = QApplication::allWidgets();
        for (QWidget *w : all)
            if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                ++open;
        return open;
    }
};

void checkModals() {
    State &s = state();
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        s.undrivenModal = nullptr;
        return;
    }
    if (s.realBoxDrive && qobject_cast<QMessageBox *>(modal))
        return; // driven by its own driver
    if (s.handedOver)
        return;
    if (!s.modals.empty() && s.modals.front().alreadyOpen != modal) {
        // The action runs from its own event, so that it may open further modal windows
        // (a timer is never re-entered while its handler runs).
        s.handedOver = std::move(s.modals.front());
        s.modals.pop_front();
        s.handedTo = modal;
        s.handedToName = windowName(modal);
        s.undrivenModal = nullptr;
        QTimer::singleShot(0, qApp, [n = s.testNumber]() { runHandedOver(n); });
        return;
    }
    if (s.undrivenModal != modal) {
        s.undrivenModal = modal;
        s.undrivenSince.start();
    } else if (s.undrivenSince.elapsed() > kUndrivenModalLimitMs) {
        ADD_FAILURE() << "modal window " << windowName(modal).toStdString()
                      << " stayed open with nothing driving it; closed";
        s.undrivenModal = nullptr;
        modal->close();
    }
}

// Looks for a queued action as soon as a modal window shows, instead of waiting for the next
// poll: the look is posted from the show, so it runs at the window's first pass through the event
// loop (before its deferred work, or at that work's first yield), however fast the machine.
class ModalShowWatcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        const auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w->isModal())
            QTimer::singleShot(0, this, [n = state().testNumber] {
                if (state().testNumber == n)
                    checkModals();
            });
        return false;
    }
};

class PerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        State &s = state();
        s.expected.clear();
        s.shown.clear();
        s.home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1String("/qbltest-XXXXXX"));
        const QString home = s.home->path();
        const QStringList sub{QStringLiteral(".config"), QStringLiteral(".local/share"), QStringLiteral(".cache"),
                              QStringLiteral("runtime")};
        for (const QString &d : sub)
            QDir(home).mkpath(d);
        QFile::setPermissions(home + QLatin1String("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QLatin1String("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QLatin1String("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QLatin1String("/.cache")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home + QLatin1String("/runtime")).toUtf8());
        qunsetenv("QBL_REGISTRY_FILE");
        qputenv("QBL_PRINT_PDF", (home + QLatin1String("/print.pdf")).toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetMsgBoxHandler(scriptedBox);
        SetFileDialogHandler(scriptedFileDialog);
        SetShellRecording(true);
        SetShellRecordingResult(kShellOk);
        ClearRecordedShellRequests();
        SetPrintPdfPath(QString());
        SetProgramFolderOverride(QString());
        s.modals.clear();
        s.fileAnswers.clear();
        s.fileRequests.clear();
        s.undrivenModal = nullptr;
        s.handedOver.reset();
        ++s.testNumber;
        if (!s.modalTimer) {
            s.modalTimer = new QTimer(qApp);
            s.modalTimer->setInterval(20);
            QObject::connect(s.modalTimer, &QTimer::timeout, checkModals);
            qApp->installEventFilter(new ModalShowWatcher(qApp));
        }
        s.modalTimer->start();
    }

    void OnTestEnd(const ::testing::TestInfo &) override {
        State &s = state();
        for (const ExpectedBox &e : s.expected)
            ADD_FAILURE() << "expected message box never shown: " << e.prompt.toStdString();
        s.expected.clear();
        CheckModalActionsTaken();
        for (const std::optional<QString> &a : s.fileAnswers)
            ADD_FAILURE() << "expected file dialog never shown (answer " << (a ? a->toStdString() : "cancel") << ")";
        s.fileAnswers.clear();
        if (s.modalTimer)
            s.modalTimer->stop();
        // Windows a test left open are hidden (not closed: closing may ask questions).
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (w->isVisible())
                w->hide();
        SetMsgBoxHandler(nullptr);
        s.realBoxDrive = nullptr;
        SetFileDialogHandler(nullptr);
        SetProgramFolderOverride(QString());
        // Recording stays on between tests: nothing is launched, ever.
        s.home.reset();
    }
};

} // namespace

void ExpectMsgBox(const QString &prompt, int answer, const QString &title, int style) {
    state().expected.push_back({prompt, answer, title, style});
}

QStringList ShownMsgBoxes() { return state().shown; }

void ActivateWindow(QWidget *window) {
    window->activateWindow();
    QApplication::processEvents();
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

void UseRealMsgBoxes(std::function<void(QMessageBox *box)> drive) {
    static RealBoxWatcher *watcher = nullptr;
    if (!watcher) {
        watcher = new RealBoxWatcher(qApp);
        qApp->installEventFilter(watcher);
    }
    state().realBoxDrive = std::move(drive);
    SetMsgBoxHandler(nullptr);
}

QString TestHome() { return state().home ? state().home->path() : QString(); }

void OnNextModal(std::function<void(QWidget *modal)> action) {
    state().modals.push_back({std::move(action), QApplication::activeModalWidget(), {}});
}

void CheckModalActionsTaken() {
    State &s = state();
    if (s.handedOver) {
        s.modals.push_front(std::move(*s.handedOver));
        s.handedOver.reset();
    }
    for (const ModalAction &m : s.modals) {
        std::string passed;
        if (!m.passedOver.isEmpty())
            passed = " (closed before it could run: " + m.passedOver.join(QLatin1String(", ")).toStdString() + ")";
        ADD_FAILURE() << "a modal window action was queued but no modal window took it" << passed;
    }
    s.modals.clear();
}

void ClickButton(QWidget *window, const QString &objectName) {
    if (!window) {
        ADD_FAILURE() << "no window to click \"" << objectName.toStdString() << "\" in";
        return;
    }
    auto *button = window->findChild<QAbstractButton *>(objectName);
    if (!button) {
        ADD_FAILURE() << "no button \"" << objectName.toStdString() << "\" in " << window->objectName().toStdString();
        return;
    }
    button->click();
}

void ExpectFileDialog(const std::optional<QString> &answer) { state().fileAnswers.push_back(answer); }

QList<FileDialogRequest> FileDialogRequests() { return state().fileRequests; }

QList<ShellRequest> ShellRequests() { return RecordedShellRequests(); }

QString PrintPdfFile() { return qEnvironmentVariable("QBL_PRINT_PDF"); }

QString UseTempProgramFolder() {
    const QString folder = TestHome() + QLatin1String("/app");
    QDir().mkpath(folder);
    SetProgramFolderOverride(folder);
    return folder;
}

} // namespace qbltest

namespace {

// The headless platform, with one screen of the size the windows are laid out for (1024x768).
void useOffscreenScreen(const QString &folder) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    QFile config(folder + QLatin1String("/offscreen.json"));
    if (!config.open(QIODevice::WriteOnly)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    config.write(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}

// The font caches that fontconfig writes for this program and the programs its tests start go to
// the test's XDG_CACHE_HOME, never to the machine's (/var/cache/fontconfig, which root may write):
// a program that runs short of memory while it scans a font folder writes an empty cache there,
// and every program on the machine then finds no fonts. The machine's caches are still read.
void useOwnFontCaches(const QString &folder) {
    if (!qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        return;
    QFile config(folder + QLatin1String("/fonts.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
)");
    config.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));
}

} // namespace

int main(int argc, char **argv) {
    // A private runtime folder for the start-up, before the first test sets its own.
    QTemporaryDir runtime(QDir::tempPath() + QLatin1String("/qbltest-run-XXXXXX"));
    useOffscreenScreen(runtime.path());
    useOwnFontCaches(runtime.path());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    InstallMessageBoxes();   // the real boxes behind the scripted ones, as the program has them
    InstallDesktopServices(); // the wait cursor and the screen, as the program has them
    ShowLabelsAsPlainText(); // as the program does
    // Nothing a test does may start another program.
    SetShellRecording(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new qbltest::PerTest);
    return RUN_ALL_TESTS();
}
