#include "engine/internal/TokenReader.h"

namespace qbl::engine {

int TokenReader::lineOf(int tok) const { return t(qBound(0, tok, int(m_b.toks.size()) - 1)).line; }

void TokenReader::raise(Error err, int tok) const {
    SqlError e;
    e.e = std::move(err);
    e.e.line = lineOf(tok);
    e.e.procedure = m_proc;
    throw e;
}

void TokenReader::fail(int number, const QString &message, int tok) const {
    raise(makeError(number, message, severityOf(number)), tok);
}

void TokenReader::fail(Msg id, const QStringList &args, int tok) const {
    raise(makeError(id, args, isV9(m_mode)), tok);
}

void TokenReader::syntaxErrorAtEnd(int tok) const {
    const int before = tok - 1;
    const Token &p = t(qBound(0, before, int(m_b.toks.size()) - 1));
    if (p.kind == Token::Ident && isReservedWord(p.text))
        fail(Msg::SyntaxNearKeyword, {p.text}, before);
    fail(Msg::SyntaxNear, {tok > 0 ? m_b.src.mid(p.pos, p.end - p.pos) : QString()}, before);
}

void TokenReader::syntaxError(int tok) const {
    const int last = int(m_b.toks.size()) - 1;
    const Token &k = t(qBound(0, tok, last));
    if (k.kind == Token::End || (tok > 0 && tok == last))
        syntaxErrorAtEnd(tok);
    if (k.kind == Token::Ident && isReservedWord(k.text))
        fail(Msg::SyntaxNearKeyword, {k.text}, tok);
    fail(Msg::SyntaxNear, {k.isString() ? k.text : m_b.src.mid(k.pos, k.end - k.pos)}, tok);
}

void TokenReader::unsupported(const QString &what, int tok) const {
    SqlError e = unsupportedError(what, lineOf(tok));
    e.e.procedure = m_proc;
    throw e;
}

void TokenReader::failInternal(int tok) const { raise(internalError(), tok); }

void TokenReader::expect(int &i, const char *kw) const {
    if (!t(i).is(kw))
        syntaxError(i);
    ++i;
}

bool TokenReader::accept(int &i, const char *kw) const {
    if (!t(i).is(kw))
        return false;
    ++i;
    return true;
}

int TokenReader::matchParen(int i, int e) const {
    const int k = matchingParen(m_b.toks, i, e);
    if (k >= e)
        syntaxError(e);
    return k;
}

QStringList TokenReader::readName(int &i, int e) const {
    QStringList parts;
    for (;;) {
        // a part: a name; nothing, where a "." follows a "." (a..c); "*", which ends the name (t.*)
        if (i < e && t(i).isIdent()) {
            parts << t(i++).text;
        } else if (i < e && !parts.isEmpty() && t(i).isOp("*")) {
            ++i;
            return parts << QStringLiteral("*");
        } else if (i < e && !parts.isEmpty() && t(i).isOp(".")) {
            parts << QString(); // the "." is read as the separator below
        } else {
            syntaxError(i);
        }
        if (i >= e || !t(i).isOp("."))
            return parts;
        ++i;
    }
}

} // namespace qbl::engine
