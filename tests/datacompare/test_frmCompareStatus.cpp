// The "Comparing Tables..." progress window: Esc pressed or the window closed while the run goes
// stops it as Stop does.

#include "CompareFixture.h"
#include "datacompare/TableRowCount.h"
#include "datacompare/frmCompareStatus.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <new>
#include <system_error>

namespace {

using dctest::CompareTest;

// A sink that acts on the progress window (the modal window of the run) when the n-th differing
// row arrives, so the key or click lands at a known point of the run.
class ActingSink : public dctest::RecordingSink {
public:
    ActingSink(int atRow, std::function<void(QWidget *)> act) : m_atRow(atRow), m_act(std::move(act)) {}
    void AddRow(const DiffGridRow &row) override {
        RecordingSink::AddRow(row);
        if (int(rows.size()) == m_atRow)
            m_act(QApplication::activeModalWidget());
    }

private:
    int m_atRow;
    std::function<void(QWidget *)> m_act;
};

class CompareStatusWindow : public CompareTest {
protected:
    void SetUp() override {
        CompareTest::SetUp();
        QString src = QStringLiteral("CREATE TABLE T (id int, v int)\n"), tgt = src;
        for (int i = 1; i <= kRows; ++i) {
            src += QStringLiteral("INSERT INTO T VALUES (%1, 1)\n").arg(i);
            tgt += QStringLiteral("INSERT INTO T VALUES (%1, 2)\n").arg(i);
        }
        exec(QStringLiteral("Src"), src);
        exec(QStringLiteral("Tgt"), tgt);
    }
    static constexpr int kRows = 60;
};

} // namespace

// Esc, the close box and the Stop button, delivered as the window system delivers them, each at
// the 10th differing row: the run ends there instead of going on to all 60 rows, hidden.
TEST_F(CompareStatusWindow, EscAndCloseStopTheRunAsStopDoes) {
    const struct {
        const char *name;
        std::function<void(QWidget *)> act;
    } cases[] = {
        {"Esc", [](QWidget *w) { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); }},
        // The close box of the title bar: the window system asks the window to close.
        {"title bar close", [](QWidget *w) { w->windowHandle()->close(); }},
        {"close", [](QWidget *w) { w->close(); }},
        {"Stop",
         [](QWidget *w) {
             auto *stop = w->findChild<QPushButton *>(QStringLiteral("cmdStop"));
             QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               stop->mapTo(w, stop->rect().center()));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gblnStop = false;
        ActingSink sink(10, [&](QWidget *w) {
            ASSERT_NE(nullptr, qobject_cast<frmCompareStatus *>(w)) << "the progress window is the modal window";
            c.act(w);
        });
        const CompareOutcome out = frmCompareStatus::ShowUp(request(QStringLiteral("T"), QStringLiteral("T")), &sink);
        EXPECT_TRUE(out.stopped);
        EXPECT_FALSE(out.failed);
        EXPECT_LT(sink.rows.size(), 2 * kRows) << "the run ended at the key, not at the end of the tables";
    }
}

// What the run did not foresee, thrown by its work (the grid with no memory left for the 10th
// differing row, a count that failed on its thread), fails the run with the reason and the
// window still closes: nothing unwinds through the window's event loop.
TEST_F(CompareStatusWindow, AnUnforeseenFailureFailsTheRunAndClosesTheWindow) {
    const struct {
        const char *name;
        std::function<void()> countHold; // runs on each count's thread before it counts
        int throwAtRow;                  // 0: the sink never throws
        const char *reason;
    } cases[] = {
        {"no memory for a row", {}, 10, "std::bad_alloc"},
        {"a count that failed",
         [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         0, "Resource temporarily unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetPendingCountHoldForTests(c.countHold);
        ActingSink sink(c.throwAtRow, [](QWidget *) { throw std::bad_alloc(); });
        const CompareOutcome out = frmCompareStatus::ShowUp(request(QStringLiteral("T"), QStringLiteral("T")), &sink);
        SetPendingCountHoldForTests({});
        EXPECT_TRUE(out.failed);
        EXPECT_FALSE(out.stopped);
        EXPECT_EQ(out.errorText, QStringLiteral("Error while comparing the tables: ") + QLatin1String(c.reason));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress window is gone";
    }
}
