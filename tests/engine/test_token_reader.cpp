// The token reader the statement code reads through: keywords accepted and expected, parentheses
// matched, multi-part names read over small token lists; and every failure it raises carrying the
// number, level, state, text and line of the token it names, and the procedure being run.

#include <gtest/gtest.h>

#include <functional>

#include "engine/internal/TokenReader.h"

using namespace qbl::engine;

namespace {

Batch batchOf(const QString &sql) {
    Batch b;
    b.src = sql;
    TokenizeError err;
    b.toks = tokenize(sql, err);
    EXPECT_FALSE(err.failed) << qPrintable(sql);
    return b;
}

// The index of the first token written as text (identifiers by their value).
int tokenAt(const Batch &b, const QString &text) {
    for (int k = 0; k < b.toks.size(); ++k)
        if (b.toks[k].text == text)
            return k;
    ADD_FAILURE() << "no token " << qPrintable(text);
    return -1;
}

int endOf(const Batch &b) { return int(b.toks.size()) - 1; }

// The error raise throws; a test failure when it throws none.
SqlError raised(const std::function<void()> &raise) {
    try {
        raise();
    } catch (const SqlError &e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

TEST(TokenReader, AcceptAndExpectMoveOnlyPastTheirKeyword) {
    const Batch b = batchOf(QStringLiteral("begin TRAN [BEGIN] x"));
    const TokenReader r(b, VersionMode::Sql2005Sp2);
    int i = 0;
    EXPECT_TRUE(r.accept(i, "BEGIN")); // without regard to case
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(r.accept(i, "TRY"));
    EXPECT_EQ(i, 1);
    r.expect(i, "TRAN");
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(r.accept(i, "BEGIN")); // a bracketed name is no keyword
    EXPECT_EQ(i, 2);
    const SqlError e = raised([&] { r.expect(i, "BEGIN"); });
    EXPECT_EQ(e.e.number, 102);
    EXPECT_EQ(e.e.message, QStringLiteral("Incorrect syntax near '[BEGIN]'."));
    EXPECT_EQ(i, 2);
}

TEST(TokenReader, MatchParenFindsTheCloseOfItsOpen) {
    struct Case {
        const char *sql;
        int open; // index of the "("
        int e;    // the range's end; -1: the End token
        int close;
        const char *error; // when no ")" closes it before e
    };
    const Case cases[] = {
        {"f(a, (b), c) + 1", 1, -1, 9, nullptr},
        {"f(a, (b), c) + 1", 4, -1, 6, nullptr},
        {"(a) (b)", 3, -1, 5, nullptr},
        {"f(a, (b)", 1, -1, 0, "Incorrect syntax near ')'."}, // at End: the token before it
        {"(a) (b)", 0, 2, 0, "Incorrect syntax near ')'."},   // the ")" lies at e, outside the range
        {"(a", 0, -1, 0, "Incorrect syntax near 'a'."},
    };
    for (const Case &c : cases) {
        const Batch b = batchOf(QString::fromUtf8(c.sql));
        const TokenReader r(b, VersionMode::Sql2005Sp2);
        const int e = c.e < 0 ? endOf(b) : c.e;
        if (!c.error) {
            EXPECT_EQ(r.matchParen(c.open, e), c.close) << c.sql << " at " << c.open;
            continue;
        }
        const SqlError err = raised([&] { r.matchParen(c.open, e); });
        EXPECT_EQ(err.e.number, 102) << c.sql;
        EXPECT_EQ(err.e.message, QString::fromUtf8(c.error)) << c.sql;
    }
}

TEST(TokenReader, ReadNameReadsThePartsOfAName) {
    struct Case {
        const char *sql;
        int e; // the range's end; -1: the End token
        QStringList parts;
        int after; // where the index stands after the name
    };
    const Case cases[] = {
        {"a.b.c", -1, {"a", "b", "c"}, 5},
        {"a..c", -1, {"a", "", "c"}, 4},
        {"srv...t", -1, {"srv", "", "", "t"}, 5},
        {"[dbo].[odd]]name] x", -1, {"dbo", "odd]name"}, 3},
        {"t.* , u", -1, {"t", "*"}, 3},
        {"a.b.c", 3, {"a", "b"}, 3}, // the range ends before the second "."
        {"\"quoted\".b = 1", -1, {"quoted", "b"}, 3},
    };
    for (const Case &c : cases) {
        const Batch b = batchOf(QString::fromUtf8(c.sql));
        const TokenReader r(b, VersionMode::Sql2005Sp2);
        int i = 0;
        EXPECT_EQ(r.readName(i, c.e < 0 ? endOf(b) : c.e), c.parts) << c.sql;
        EXPECT_EQ(i, c.after) << c.sql;
    }
}

TEST(TokenReader, ReadNameFailsWhereAPartIsMissing) {
    struct Case {
        const char *sql;
        const char *error;
    };
    const Case cases[] = {
        {"a.", "Incorrect syntax near '.'."},    {".a", "Incorrect syntax near '.'."},
        {"a.(b)", "Incorrect syntax near '('."}, {"*", "Incorrect syntax near '*'."}, // "*" only ends a name
        {"a.=1", "Incorrect syntax near '='."},
    };
    for (const Case &c : cases) {
        const Batch b = batchOf(QString::fromUtf8(c.sql));
        const TokenReader r(b, VersionMode::Sql2005Sp2);
        int i = 0;
        const SqlError e = raised([&] { r.readName(i, endOf(b)); });
        EXPECT_EQ(e.e.message, QString::fromUtf8(c.error)) << c.sql;
    }
    // the failure names the line of the token that is no part
    const Batch b = batchOf(QStringLiteral("a.\n\n=1"));
    int i = 0;
    EXPECT_EQ(raised([&] { TokenReader(b, VersionMode::Sql2000).readName(i, endOf(b)); }).e.line, 3);
}

// Each failure at a token of this batch: its error as the server reports it.
TEST(TokenReader, EachFailureCarriesItsNumberLevelStateTextAndLine) {
    const Batch b = batchOf(QStringLiteral("\nSELECT a,\n  N'it''s', [x]\nFROM\n\n"));
    const TokenReader r(b, VersionMode::Sql2005Sp2, QStringLiteral("p"));
    const int a = tokenAt(b, QStringLiteral("a")), str = tokenAt(b, QStringLiteral("it's"));
    const int x = tokenAt(b, QStringLiteral("x")), from = tokenAt(b, QStringLiteral("FROM"));
    struct Case {
        const char *what;
        std::function<void()> raise;
        int number, level, state;
        QString text;
        int line;
    };
    const QString internal = QStringLiteral(
        "Internal Query Processor Error: The query processor encountered an unexpected error during execution.");
    const Case cases[] = {
        {"number", [&] { r.fail(4121, QStringLiteral("m"), a); }, 4121, 16, 1, QStringLiteral("m"), 2},
        {"parser's number", [&] { r.fail(134, QStringLiteral("m"), str); }, 134, 15, 1, QStringLiteral("m"), 3},
        {"table row", [&] { r.fail(Msg::DatabaseOffline, {QStringLiteral("d")}, x); }, 942, 14, 4,
         QStringLiteral("Database 'd' cannot be opened because it is offline."), 3},
        {"2005 wording", [&] { r.fail(Msg::UndeclaredVariable, {QStringLiteral("@v")}, from); }, 137, 15, 1,
         QStringLiteral("Must declare the scalar variable \"@v\"."), 4},
        {"syntax at a name", [&] { r.syntaxError(a); }, 102, 15, 1, QStringLiteral("Incorrect syntax near 'a'."), 2},
        {"syntax at a string", [&] { r.syntaxError(str); }, 102, 15, 1, QStringLiteral("Incorrect syntax near 'it's'."),
         3},
        {"syntax at a bracketed name", [&] { r.syntaxError(x); }, 102, 15, 1,
         QStringLiteral("Incorrect syntax near '[x]'."), 3},
        {"syntax at a keyword", [&] { r.syntaxError(from); }, 156, 15, 1,
         QStringLiteral("Incorrect syntax near the keyword 'FROM'."), 4},
        {"syntax at End names the token before", [&] { r.syntaxError(endOf(b)); }, 156, 15, 1,
         QStringLiteral("Incorrect syntax near the keyword 'FROM'."), 4},
        {"unsupported", [&] { r.unsupported(QStringLiteral("PIVOT"), x); }, 40517, 16, 1,
         QStringLiteral("Keyword or statement option 'PIVOT' is not supported in this version of SQL Server."), 3},
        {"internal", [&] { r.failInternal(from); }, 8630, 16, 1, internal, 4},
        {"before the first token", [&] { r.fail(4121, QStringLiteral("m"), -1); }, 4121, 16, 1, QStringLiteral("m"), 2},
        {"past the End token", [&] { r.fail(4121, QStringLiteral("m"), endOf(b) + 3); }, 4121, 16, 1,
         QStringLiteral("m"), b.toks.last().line},
    };
    for (const Case &c : cases) {
        const SqlError e = raised(c.raise);
        EXPECT_EQ(e.e.number, c.number) << c.what;
        EXPECT_EQ(e.e.severity, c.level) << c.what;
        EXPECT_EQ(e.e.state, c.state) << c.what;
        EXPECT_EQ(e.e.message, c.text) << c.what;
        EXPECT_EQ(e.e.line, c.line) << c.what;
        EXPECT_EQ(e.e.procedure, QStringLiteral("p")) << c.what;
        EXPECT_EQ(e.unsupported, c.number == 40517) << c.what;
    }
    EXPECT_GT(b.toks.last().line, 4); // the End token lies past the last line with a token
}

TEST(TokenReader, FailuresUseTheWordingOfTheVersionAndNoProcedureByDefault) {
    const Batch b = batchOf(QStringLiteral("SET @v = 1"));
    const TokenReader r(b, VersionMode::Sql2000);
    const SqlError e = raised([&] { r.fail(Msg::UndeclaredVariable, {QStringLiteral("@v")}, 1); });
    EXPECT_EQ(e.e.message, QStringLiteral("Must declare the variable '@v'."));
    EXPECT_TRUE(e.e.procedure.isEmpty());
}

TEST(TokenReader, SyntaxErrorInAnEmptyBatchNamesNothing) {
    const Batch b = batchOf(QStringLiteral("  "));
    const SqlError e = raised([&] { TokenReader(b, VersionMode::Sql2005Sp2).syntaxError(0); });
    EXPECT_EQ(e.e.number, 102);
    EXPECT_EQ(e.e.message, QStringLiteral("Incorrect syntax near ''."));
    EXPECT_EQ(e.e.line, 1);
}

} // namespace
