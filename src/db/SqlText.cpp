#include "db/SqlText.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$'; }

bool IsRegularIdentifier(const QString &name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (const QChar c : name)
        if (!IsWordChar(c) || c == u'@')
            return false;
    return true;
}

// The end (one past) of a quoted run that starts at `start` with `open` and ends with `close`,
// where a doubled `close` stands for itself; the text's end when it is not closed.
int QuotedEnd(const QString &text, int start, QChar close) {
    for (int i = start + 1; i < text.size(); ++i) {
        if (text[i] != close)
            continue;
        if (i + 1 < text.size() && text[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return int(text.size());
}

// The end of a block comment starting at `start` ("/*"); block comments nest.
int BlockCommentEnd(const QString &text, int start) {
    int depth = 0;
    for (int i = start; i < text.size() - 1; ++i) {
        if (text[i] == u'/' && text[i + 1] == u'*') {
            ++depth;
            ++i;
        } else if (text[i] == u'*' && text[i + 1] == u'/') {
            ++i;
            if (--depth == 0)
                return i + 1;
        }
    }
    return int(text.size());
}

enum class Token { Code, Word, Bracketed, DoubleQuoted, Skipped };

// Walks the text's tokens; visit gets the kind, the start and the end (one past) of each.
void Scan(const QString &text, const std::function<bool(Token, int, int)> &visit) {
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        int end = i + 1;
        Token kind = Token::Code;
        if (c == u'-' && next == u'-') {
            // A line comment ends at the line end, LF or CR alike.
            end = i + 2;
            while (end < n && text[end] != u'\n' && text[end] != u'\r')
                ++end;
            kind = Token::Skipped;
        } else if (c == u'/' && next == u'*') {
            end = BlockCommentEnd(text, i);
            kind = Token::Skipped;
        } else if (c == u'\'') {
            end = QuotedEnd(text, i, u'\'');
            kind = Token::Skipped;
        } else if (c == u'[') {
            end = QuotedEnd(text, i, u']');
            kind = Token::Bracketed;
        } else if (c == u'"') {
            end = QuotedEnd(text, i, u'"');
            kind = Token::DoubleQuoted;
        } else if (IsWordChar(c)) {
            while (end < n && IsWordChar(text[end]))
                ++end;
            // N'...' is a Unicode string literal.
            if ((c == u'N' || c == u'n') && end == i + 1 && end < n && text[end] == u'\'') {
                end = QuotedEnd(text, end, u'\'');
                kind = Token::Skipped;
            } else {
                kind = Token::Word;
            }
        }
        if (!visit(kind, i, end))
            return;
        i = end;
    }
}

// The name inside a quoted identifier token, its doubled closing characters undone.
QString Unquote(const QString &token, QChar close) {
    QString inner = token.mid(1);
    if (inner.endsWith(close))
        inner.chop(1);
    return inner.replace(QString(2, close), QString(close));
}

// Every line end, CR LF, CR or LF, as LF.
QString WithLfBreaks(const QString &text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

} // namespace

int FindCreateKeyword(const QString &text) {
    int found = -1;
    Scan(text, [&](Token kind, int start, int end) {
        if (kind == Token::Word && end - start == 6 &&
            QStringView(text).mid(start, 6).compare(u"create", Qt::CaseInsensitive) == 0) {
            found = start;
            return false;
        }
        return true;
    });
    return found;
}

QStringList CodeWords(const QString &text) {
    QStringList words;
    Scan(text, [&](Token kind, int start, int end) {
        if (kind == Token::Word || kind == Token::Bracketed || kind == Token::DoubleQuoted)
            words << text.mid(start, end - start);
        return true;
    });
    return words;
}

QString RenameIdentifier(const QString &text, const QString &oldName, const QString &newName) {
    if (oldName.isEmpty() || oldName == newName)
        return text;
    QString out;
    out.reserve(text.size());
    Scan(text, [&](Token kind, int start, int end) {
        const QString token = text.mid(start, end - start);
        if (kind == Token::Word && token == oldName && !oldName.startsWith(u'@'))
            out += IsRegularIdentifier(newName)
                       ? newName
                       : u'[' + QString(newName).replace(QStringLiteral("]"), QStringLiteral("]]")) + u']';
        else if (kind == Token::Bracketed && Unquote(token, u']') == oldName)
            out += u'[' + QString(newName).replace(QStringLiteral("]"), QStringLiteral("]]")) + u']';
        else if (kind == Token::DoubleQuoted && Unquote(token, u'"') == oldName)
            out += u'"' + QString(newName).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        else
            out += token;
        return true;
    });
    return out;
}

QString InBlockComment(const QString &text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const QChar shown = c == u'\r' || c == u'\n' ? QChar(u' ') : c;
        // "/" after "*" or "*" after "/" would form a marker: a blank goes between.
        if (!out.isEmpty() && ((out.back() == u'*' && shown == u'/') || (out.back() == u'/' && shown == u'*')))
            out += u' ';
        out += shown;
    }
    return out;
}

int BatchSeparatorRepeat(const QString &line) {
    static const QRegularExpression goLine(QStringLiteral("^\\s*go(?:\\s+(\\d+))?\\s*(?:--.*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = goLine.match(line);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).isEmpty() ? 1 : qMax(1, m.captured(1).toInt());
}

namespace {

bool ReadsAsGo(const QString &line) { return BatchSeparatorRepeat(line) > 0; }

} // namespace

bool HidesBatchSeparator(const QString &text) {
    bool hidden = false;
    Scan(text, [&](Token kind, int start, int end) {
        if (kind == Token::Code || kind == Token::Word)
            return true;
        // The lines that the token fills whole: all but its first and its last.
        const QStringList lines = WithLfBreaks(text.mid(start, end - start)).split(u'\n');
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            if (ReadsAsGo(lines[i]))
                hidden = true;
        return !hidden;
    });
    return hidden;
}

bool HasBatchSeparatorLine(const QString &text) {
    const QStringList lines = WithLfBreaks(text).split(u'\n');
    return std::any_of(lines.begin(), lines.end(), ReadsAsGo);
}

namespace {

// A token of the text that is neither a blank nor a comment.
struct HeadToken {
    Token kind;
    int start;
    int end;
};

// The tokens from the text's first CREATE keyword on, blanks and comments left out; at most
// `limit` of them.
QVector<HeadToken> TokensFromCreate(const QString &text, int limit) {
    QVector<HeadToken> tokens;
    const int create = FindCreateKeyword(text);
    if (create < 0)
        return tokens;
    Scan(text, [&](Token kind, int start, int end) {
        if (start < create)
            return true;
        const bool blank = kind == Token::Code && text[start].isSpace();
        const bool comment = kind == Token::Skipped && (text[start] == u'-' || text[start] == u'/');
        if (!blank && !comment)
            tokens.append({kind, start, end});
        return tokens.size() < limit;
    });
    return tokens;
}

bool IsWord(const QString &text, const HeadToken &token, QStringView word) {
    return token.kind == Token::Word &&
           QStringView(text).mid(token.start, token.end - token.start).compare(word, Qt::CaseInsensitive) == 0;
}

bool IsDot(const QString &text, const HeadToken &token) {
    return token.kind == Token::Code && text[token.start] == u'.';
}

// The name part a token stands for, or nothing when it is no name.
std::optional<QString> NamePart(const QString &text, const HeadToken &token) {
    const QString written = text.mid(token.start, token.end - token.start);
    switch (token.kind) {
    case Token::Word:
        if (written.startsWith(u'@'))
            return std::nullopt;
        return written;
    case Token::Bracketed:
        return Unquote(written, u']');
    case Token::DoubleQuoted:
        return Unquote(written, u'"');
    default:
        return std::nullopt;
    }
}

// The multi-part name that starts at tokens[k] (k is moved past it): parts joined by dots, an
// empty part only between two dots; one to four parts. Nothing read (parts empty) when it is not
// such a name.
NameInText ReadName(const QString &text, const QVector<HeadToken> &tokens, qsizetype &k) {
    NameInText name;
    bool wantPart = true;
    for (; k < tokens.size(); ++k) {
        const HeadToken &token = tokens[k];
        if (wantPart) {
            if (const auto part = NamePart(text, token)) {
                name.parts << *part;
                name.end = token.end;
                wantPart = false;
            } else if (IsDot(text, token) && !name.parts.isEmpty()) {
                name.parts << QString(); // "db..name"
            } else {
                break;
            }
        } else if (IsDot(text, token)) {
            wantPart = true;
        } else {
            break;
        }
        if (name.start < 0)
            name.start = token.start;
    }
    if (wantPart || name.parts.size() > 4)
        return {};
    return name;
}

} // namespace

CreateHead ReadCreateHead(const QString &text) {
    CreateHead head;
    const QVector<HeadToken> tokens = TokensFromCreate(text, 32);
    if (tokens.size() < 3)
        return head;
    for (const char16_t *kind : {u"PROC", u"PROCEDURE", u"FUNCTION", u"VIEW", u"TRIGGER"})
        if (IsWord(text, tokens[1], kind))
            head.kind = QString::fromUtf16(kind);
    if (head.kind.isEmpty())
        return head;
    qsizetype k = 2;
    head.name = ReadName(text, tokens, k);
    if (head.name.parts.isEmpty())
        return head;
    if (head.kind == u"TRIGGER") {
        if (k >= tokens.size() || !IsWord(text, tokens[k], u"ON"))
            return head;
        ++k;
        head.table = ReadName(text, tokens, k);
        if (head.table.parts.isEmpty())
            return head;
    }
    head.found = true;
    return head;
}
