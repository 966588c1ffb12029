#include "Harness.h"

#include "MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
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

struct State {
    std::deque<ExpectedBox> expected;
    QStringList shown;
    std::unique_ptr<QTemporaryDir> home;
};

State &state()
{
    static State s;
    return s;
}

QString normalised(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

int scriptedBox(const QString &prompt, int style, const QString &title)
{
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

class PerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        State &s = state();
        s.expected.clear();
        s.shown.clear();
        s.home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1String("/qbltest-XXXXXX"));
        const QString home = s.home->path();
        const QStringList sub{QStringLiteral(".config"), QStringLiteral(".local/share"), QStringLiteral(".cache"),
                              QStringLiteral("runtime")};
        for (const QString &d : sub)
            QDir(home).mkpath(d);
        QFile::setPermissions(home + QLatin1String("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ExeOwner);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QLatin1String("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QLatin1String("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QLatin1String("/.cache")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home + QLatin1String("/runtime")).toUtf8());
        qunsetenv("QBL_REGISTRY_FILE");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetMsgBoxHandler(scriptedBox);
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        State &s = state();
        for (const ExpectedBox &e : s.expected)
            ADD_FAILURE() << "expected message box never shown: " << e.prompt.toStdString();
        s.expected.clear();
        SetMsgBoxHandler(nullptr);
        s.home.reset();
    }
};

}  // namespace

void ExpectMsgBox(const QString &prompt, int answer, const QString &title, int style)
{
    state().expected.push_back({prompt, answer, title, style});
}

QStringList ShownMsgBoxes()
{
    return state().shown;
}

QString TestHome()
{
    return state().home ? state().home->path() : QString();
}

}  // namespace qbltest

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new qbltest::PerTest);
    return RUN_ALL_TESTS();
}
