// What an unattended run did not foresee ends it soundly: a crash, an exception that escapes the
// handling of an event, memory that runs out. Each ends the program with the code of the run's
// Finished line when one is written, else with 3 after writing a Finished line that says why.

#include "CoreTestUtil.h"
#include "core/ProgramApplication.h"
#include "state/RunOutcome.h"
#include "support/SavedGlobals.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

struct UnforeseenCase {
    const char *name;
    void (*fail)(); // in the program that fails
    const char *why; // its Finished line's reason
};

void PrintTo(const UnforeseenCase &c, std::ostream *os) { *os << c.name; }

const UnforeseenCase kUnforeseen[] = {
    {"Abort",
     [] {
         EndUnattendedRunOnCrash();
         std::abort();
     },
     "the program crashed (SIGABRT)"},
    {"IllegalInstruction",
     [] {
         EndUnattendedRunOnCrash();
         ::raise(SIGILL);
     },
     "the program crashed (SIGILL)"},
    {"ExceptionOutOfAnEvent",
     [] { DeliverEvent([]() -> bool { throw std::runtime_error("no room for the row"); }); },
     "no room for the row"},
    {"MemoryRunOut",
     [] {
         EndUnattendedRunWhenMemoryRunsOut();
         std::get_new_handler()(); // as operator new calls it when the memory has run out
     },
     "the program ran out of memory"},
};

class UnattendedEnds : public qbltest::GlobalsTestWithParam<UnforeseenCase> {};

TEST_P(UnattendedEnds, WithTheFinishedLinesCodeOrWithThreeAndWhy) {
    const UnforeseenCase &c = GetParam();
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "after the Finished line" : "before the Finished line");
        const coretest::ChildRun run = coretest::RunInChild([&c, finished] {
            gblnUnattended = true;
            ResetRunOutcome();
            if (finished)
                WriteUnattendedFinish(kRunDifferences);
            c.fail();
        });
        ASSERT_TRUE(run.exited) << "ended by signal " << run.code;
        EXPECT_EQ(run.code, finished ? kRunDifferences : kRunFailed);
        const QByteArray &text = run.log;
        EXPECT_EQ(text.count("Finished with exit code"), 1) << text.constData();
        if (finished)
            continue;
        const qsizetype at = text.indexOf(QByteArray("Finished with exit code 3: ") + c.why);
        ASSERT_GE(at, 20) << text.constData();
        // The line begins with the local time, as every line of the log does.
        const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(text.mid(at - 20, 19)),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(stamp.isValid()) << text.constData();
        EXPECT_LT(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 3600) << text.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, UnattendedEnds, ::testing::ValuesIn(kUnforeseen),
                         [](const ::testing::TestParamInfo<UnforeseenCase> &i) { return std::string(i.param.name); });

// Outside an unattended run an exception out of an event's handling passes on as before.
TEST(DeliverEvent, OutsideAnUnattendedRunPassesTheExceptionOn) {
    const bool unattended = gblnUnattended;
    gblnUnattended = false;
    EXPECT_THROW(DeliverEvent([]() -> bool { throw std::runtime_error("passed on"); }), std::runtime_error);
    EXPECT_TRUE(DeliverEvent([] { return true; }));
    gblnUnattended = unattended;
}

} // namespace
