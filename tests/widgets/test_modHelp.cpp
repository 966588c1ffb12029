#include "platform/MsgBox.h"
#include "support/Harness.h"
#include "widgets/modHelp.h"

#include <QApplication>
#include <QFile>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

QWidget *helpWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmHelp" && w->isVisible())
            return w;
    return nullptr;
}

TEST(modHelp, EveryContextIdTheWindowsUseHasAPage) {
    for (qint32 id : {kHelpMainWindow, kHelpAddServer, kHelpIgnoredColumns, kHelpObjectPicker, kHelpTechSupport,
                      kHelpSavedComparisons, kHelpComparisonReport, kHelpDatabaseReport}) {
        const QString page = HelpPagePath(id);
        ASSERT_FALSE(page.isEmpty()) << id;
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains("<h1>")) << id;
    }
    for (const char *topic :
         {"index", "options", "error-report", "data-comparison", "data-viewer", "data-analyser", "export"})
        EXPECT_FALSE(HelpTopicPath(topic).isEmpty()) << topic;
    EXPECT_EQ(HelpTopicPath("../etc/passwd"), "");
}

TEST(modHelp, ShowsThePageInTheViewer) {
    ASSERT_TRUE(ShowHelpContext(nullptr, kHelpAddServer));
    QWidget *w = helpWindow();
    ASSERT_NE(w, nullptr);
    auto *browser = w->findChild<QTextBrowser *>("txtHelp");
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/60.html"));
    EXPECT_TRUE(browser->toPlainText().contains("server", Qt::CaseInsensitive));
    // an id without a page of its own opens the contents, in the same window
    ASSERT_TRUE(ShowHelpContext(nullptr, 99999));
    EXPECT_EQ(helpWindow(), w);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/index.html"));
    CWinHelp old;
    old.OpenContext(kHelpMainWindow);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/10.html"));
    old.CloseFile();
    QApplication::processEvents();
    EXPECT_EQ(helpWindow(), nullptr);
}

} // namespace
