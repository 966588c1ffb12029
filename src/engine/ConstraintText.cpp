// The stored form of CHECK constraints and defaults (see ConstraintText.h).

#include "engine/internal/ConstraintText.h"

#include <QSet>
#include <QVector>
#include <algorithm>
#include <utility>

#include "engine/internal/Tokenizer.h"

namespace qbl::engine {

namespace {

enum class Kind { Word, Func, Op, Open, Close, Comma, Dot, Atom };

struct Item {
    QString text;
    Kind kind;
};

// Keywords written in the version's case (LIKE stays in lower case in both).
const WordList &keywords() {
    static const WordList words{"AND", "AS", "BETWEEN", "CASE", "COLLATE", "ELSE", "END",  "ESCAPE", "EXISTS",
                                "IN",  "IS", "LIKE",    "NOT",  "NULL",    "OR",   "THEN", "WHEN"};
    return words;
}

// Types whose parentheses hold a length or precision, not values: no parentheses around them.
const WordList &sizedTypes() {
    static const WordList words{"binary",  "char",     "decimal",   "float",  "nchar",
                                "numeric", "nvarchar", "varbinary", "varchar"};
    return words;
}

// After these, a "(" only groups: a single value inside it loses its parentheses. Every keyword
// a value can follow is one, so that a number written out in parentheses (2005) reads back as
// that number, not as a group to keep.
bool groupsOnly(const QVector<Item> &out) {
    if (out.isEmpty())
        return true;
    const Item &last = out.last();
    if (last.kind == Kind::Op || last.kind == Kind::Open || last.kind == Kind::Comma)
        return true;
    if (last.kind != Kind::Word)
        return false;
    for (const char *kw : {"AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "BETWEEN", "CASE", "LIKE", "ESCAPE"})
        if (last.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A sign before a number is part of it where no value stands before the sign. Where numbers are
// written bare (2000, and a type's sizes), "-(1)" is written "-1" and so is that number too; where
// 2005 puts numbers in parentheses it stays "-(1)", a sign before a number in parentheses.
struct SignedNumber {
    int number = -1; // the number's token; -1: the token is no such sign
    int end = -1;    // the last token: the number or its last ")"
};
SignedNumber signedNumberAt(const QVector<Token> &toks, int k, const QVector<Item> &out, bool bare) {
    if (!(toks[k].isOp("-") || toks[k].isOp("+")) || !groupsOnly(out))
        return {};
    int n = k + 1, opens = 0;
    for (; bare && toks[n].isOp("("); ++n)
        ++opens;
    if (toks[n].kind != Token::Number)
        return {};
    for (int c = 1; c <= opens; ++c)
        if (!toks[n + c].isOp(")"))
            return {};
    return {n, n + opens};
}

// Whether the parentheses at open (closed at close) hold a single value, a signed number or such
// parentheses again: "(1)", "(-1)", "((x))".
bool holdsSingleValue(const QVector<Token> &toks, int open, int close, bool bare) {
    if (close == open + 2 || signedNumberAt(toks, open + 1, {}, bare).end == close - 1)
        return true;
    return toks[open + 1].isOp("(") && matchingParen(toks, open + 1, close) == close - 1 &&
           holdsSingleValue(toks, open + 1, close - 1, bare);
}

bool needsBlank(const Item &prev, const Item &cur, bool v9) {
    // two minus signs side by side would begin a comment
    if (prev.text.endsWith(u'-') && cur.text.startsWith(u'-'))
        return true;
    if (prev.kind == Kind::Open || prev.kind == Kind::Dot || prev.kind == Kind::Comma)
        return false;
    if (cur.kind == Kind::Close || cur.kind == Kind::Comma || cur.kind == Kind::Dot)
        return false;
    if (prev.kind == Kind::Func && cur.kind == Kind::Open)
        return false;
    if (prev.kind == Kind::Op || cur.kind == Kind::Op)
        return !v9;
    return true;
}

} // namespace

QString storedConstraintText(const QString &typed, VersionMode mode, const QStringList &columns) {
    const bool v9 = mode != VersionMode::Sql2000;
    TokenizeError te;
    const QVector<Token> toks = tokenize(typed, te);
    int b = 0, e = int(toks.size()) - 1; // the last token is End
    if (te.failed || e <= 0)
        return typed;
    while (e - b >= 2 && toks[b].isOp("(") && matchingParen(toks, b, e) == e - 1) {
        ++b;
        --e;
    }
    const auto source = [&](const Token &x) { return typed.mid(x.pos, x.end - x.pos); };
    QVector<Item> out;
    QVector<bool> sized;     // per open parenthesis: it holds a type's length
    QSet<int> droppedCloses; // the ")" of parentheses dropped around a single value
    bool nextSized = false;
    for (int k = b; k < e; ++k) {
        const Token &x = toks[k];
        const bool bare = !v9 || (!sized.isEmpty() && sized.last()); // numbers without parentheses
        if (x.isOp("(")) {
            const int close = matchingParen(toks, k, e);
            if (holdsSingleValue(toks, k, close, bare) && groupsOnly(out)) {
                droppedCloses.insert(close);
                continue;
            }
            out.push_back({QStringLiteral("("), Kind::Open});
            sized.push_back(std::exchange(nextSized, false));
            continue;
        }
        if (x.isOp(")")) {
            if (droppedCloses.contains(k))
                continue;
            out.push_back({QStringLiteral(")"), Kind::Close});
            if (!sized.isEmpty())
                sized.removeLast();
            continue;
        }
        if (const SignedNumber sn = signedNumberAt(toks, k, out, bare);
            x.kind == Token::Number || x.kind == Token::Binary || sn.number >= 0) {
            QString n = source(x);
            if (sn.number >= 0) {
                n += source(toks[sn.number]);
                k = sn.end;
            }
            out.push_back({bare ? n : u'(' + n + u')', Kind::Atom});
            continue;
        }
        if (x.kind == Token::Op) {
            out.push_back({x.text, x.isOp(",") ? Kind::Comma : x.isOp(".") ? Kind::Dot : Kind::Op});
            continue;
        }
        if (!x.isIdent()) { // strings and variables as typed
            out.push_back({source(x), Kind::Atom});
            continue;
        }
        const bool qualified = !out.isEmpty() && out.last().kind == Kind::Dot;
        if (x.kind == Token::Ident && !qualified && keywords().contains(x.text)) {
            const bool upper = v9 && x.text.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) != 0;
            out.push_back({upper ? x.text.toUpper() : x.text.toLower(), Kind::Word});
            continue;
        }
        if (toks[k + 1].isOp("(")) {
            QString name = x.text;
            nextSized = sizedTypes().contains(name);
            if (!qualified && x.kind == Token::Ident)
                name = name.compare(QLatin1String("CAST"), Qt::CaseInsensitive) == 0 ||
                               name.compare(QLatin1String("CONVERT"), Qt::CaseInsensitive) == 0
                           ? name.toUpper()
                           : name.toLower();
            else if (x.kind == Token::QuotedIdent)
                name = u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
            out.push_back({name, Kind::Func});
            continue;
        }
        if (!qualified) {
            const int col =
                int(std::find_if(columns.begin(), columns.end(),
                                 [&](const QString &c) { return c.compare(x.text, Qt::CaseInsensitive) == 0; }) -
                    columns.begin());
            if (col < columns.size()) {
                out.push_back({u'[' + QString(columns[col]).replace(u']', QStringLiteral("]]")) + u']', Kind::Atom});
                continue;
            }
        }
        out.push_back(
            {x.kind == Token::QuotedIdent ? u'[' + QString(x.text).replace(u']', QStringLiteral("]]")) + u']' : x.text,
             Kind::Word});
    }
    QString text = QStringLiteral("(");
    for (int k = 0; k < out.size(); ++k) {
        if (k > 0 && needsBlank(out[k - 1], out[k], v9))
            text += u' ';
        text += out[k].text;
    }
    return text + u')';
}

} // namespace qbl::engine
