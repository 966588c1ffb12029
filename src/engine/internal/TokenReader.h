#pragma once
// Reads the tokens of a batch for the statement code (the executor, its DDL statements, the
// translator): the token at an index, keywords and parentheses expected or accepted, multi-part
// names, and the errors raised at a token. Every error carries the line of the token it names,
// the procedure being run and, for the message table's errors, the wording of the session's
// version. Indexes are positions in the batch's token list; a range [b, e) ends before e.

#include "engine/internal/Messages.h"
#include "engine/internal/SessionImpl.h"

namespace qbl::engine {

class TokenReader {
public:
    // Reads b; errors name procedure (empty: the batch itself) and use mode's wording.
    TokenReader(const Batch &b, VersionMode mode, const QString &procedure = QString())
        : m_b(b), m_proc(procedure), m_mode(mode) {}

    // The token at i; i must lie in the list (the End token closes every list).
    const Token &t(int i) const { return m_b.toks[i]; }
    // The line errors at token tok report: its own; outside the list, the nearest token's (the
    // first, or the End token).
    int lineOf(int tok) const;

    // The failures: each throws SqlError at token tok.
    // number at its usual level (15 for the parser's errors, else 16), state 1.
    [[noreturn]] void fail(int number, const QString &message, int tok) const;
    // An error of the message table, with the table's level and state.
    [[noreturn]] void fail(Msg id, const QStringList &args, int tok) const;
    // err (a session's or the storage's answer), keeping its number, level, state and text.
    [[noreturn]] void fail(const Error &err, int tok) const { raise(err, tok); }
    // 102 "Incorrect syntax near 'x'." naming the token as written (a string by its value), 156
    // for a reserved word; at the End token (or the last one) it names the token before it.
    [[noreturn]] void syntaxError(int tok) const;
    // 40517 naming what: a keyword or option the server runs and this engine does not.
    [[noreturn]] void unsupported(const QString &what, int tok) const;
    // 8630: the engine's own storage refused something no T-SQL error describes.
    [[noreturn]] void failInternal(int tok) const;

    // Moves i past the keyword kw, which must stand there (a syntax error at i otherwise).
    void expect(int &i, const char *kw) const;
    // Moves i past the keyword kw when it stands there; whether it did.
    bool accept(int &i, const char *kw) const;
    // i at "(": the index of the ")" that closes it before e; a syntax error at e when none does.
    int matchParen(int i, int e) const;
    // A multi-part name at i ("a.b.c", "a..c", "a.*" with "*" as its last part); i moves past it.
    // A syntax error where a part is missing.
    QStringList readName(int &i, int e) const;
    // The ranges of [b, e) between the commas outside parentheses (at least one).
    QVector<QPair<int, int>> splitTop(int b, int e) const { return splitTopLevel(m_b.toks, b, e); }

protected:
    const Batch &m_b;
    QString m_proc; // the procedure errors name

private:
    // err thrown at token tok, in m_proc.
    [[noreturn]] void raise(Error err, int tok) const;
    // syntaxError at the End token (or the last one), naming the token before it.
    [[noreturn]] void syntaxErrorAtEnd(int tok) const;

    VersionMode m_mode;
};

} // namespace qbl::engine
