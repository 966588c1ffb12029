#pragma once
// T-SQL tokenizer: identifiers (plain, [bracketed] with "]]", "quoted"), string literals ('..'
// with '' and N'..'), numbers, @variables, operators. Comments and blanks are skipped; every
// token keeps its position and line so statement texts and error lines come from the source.

#include <QPair>
#include <QString>
#include <QVarLengthArray>
#include <QVector>
#include <initializer_list>
#include <string>

namespace qbl::engine {

struct Token {
    enum Kind { Ident, QuotedIdent, String, NString, Number, Binary, Variable, Op, End };
    Kind kind = End;
    QString text; // identifiers and strings: the value (unquoted); others: as written
    int pos = 0;  // offset of the first character in the batch
    int end = 0;  // offset just past the token
    int line = 1;

    bool isIdent() const { return kind == Ident || kind == QuotedIdent; }
    // A plain identifier equal to the keyword (case-insensitive).
    // (Length and first letter are looked at first: every statement asks its tokens for words
    // many times over, and most tokens differ from the word there; the words are literals, whose
    // length the compiler knows.)
    bool is(const char *kw) const {
        const qsizetype n = qsizetype(std::char_traits<char>::length(kw));
        if (kind != Ident || text.size() != n || n == 0)
            return false;
        const char16_t c = text.front().unicode();
        if (c < 0x80 && asciiLower(c) != asciiLower(char16_t(uchar(kw[0]))))
            return false; // (beyond ASCII, case folding has its own pairs: left to compare)
        return text.compare(QLatin1String(kw, n), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *op) const {
        const qsizetype n = qsizetype(std::char_traits<char>::length(op));
        if (kind != Op || text.size() != n)
            return false;
        return n == 1 ? text.front().unicode() == char16_t(uchar(op[0])) : text == QLatin1String(op, n);
    }
    bool isString() const { return kind == String || kind == NString; }

private:
    static constexpr char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
};

} // namespace qbl::engine

// A token moves as its bytes (its QString does), so a growing token list never copies one.
Q_DECLARE_TYPEINFO(qbl::engine::Token, Q_RELOCATABLE_TYPE);

namespace qbl::engine {

struct TokenizeError {
    bool failed = false;
    int number = 0;
    int line = 1;
    QString message;
};

// Tokenizes a batch; the list always ends with an End token.
QVector<Token> tokenize(const QString &sql, TokenizeError &err);

// The index of the first token in [b, e) outside parentheses for which pick(token) is true; -1
// when there is none.
template <typename Pick> int firstTopLevelToken(const QVector<Token> &toks, int b, int e, Pick pick) {
    int depth = 0;
    for (int k = b; k < e; ++k) {
        const Token &x = toks[k];
        if (x.isOp("("))
            ++depth;
        else if (x.isOp(")"))
            --depth;
        else if (depth == 0 && pick(x))
            return k;
    }
    return -1;
}

// The indexes of all such tokens, in order.
template <typename Pick> QVector<int> topLevelTokens(const QVector<Token> &toks, int b, int e, Pick pick) {
    QVector<int> found;
    // each one found stands outside parentheses, so the search goes on after it at depth 0
    for (int k = firstTopLevelToken(toks, b, e, pick); k >= 0; k = firstTopLevelToken(toks, k + 1, e, pick))
        found.push_back(k);
    return found;
}

// The ranges of tokens [b, e) between the commas outside parentheses ("a, f(b, c)" gives two).
// Always at least one range (empty when b == e).
QVector<QPair<int, int>> splitTopLevel(const QVector<Token> &toks, int b, int e);

// The index of the ")" that closes the "(" at i, looking no further than e; e when it is not there.
int matchingParen(const QVector<Token> &toks, int i, int e);

// True for words T-SQL reserves (they need brackets to be names).
bool isReservedWord(const QString &word);

// A word in upper case, as QString::toUpper gives it; ASCII words (nearly all) are converted in
// a buffer of its own without allocating. Not copyable: view points into the object.
class UpperWord {
public:
    explicit UpperWord(QStringView word);
    UpperWord(const UpperWord &) = delete;
    UpperWord &operator=(const UpperWord &) = delete;
    QStringView view() const { return m_view; }

private:
    QVarLengthArray<char16_t, 64> m_buf;
    QString m_converted;
    QStringView m_view;
};

// A fixed word list looked up without regard to case (binary search, no allocation).
class WordList {
public:
    WordList(std::initializer_list<const char *> words);
    bool contains(QStringView word) const;

private:
    QVector<QLatin1String> m_words;
};

} // namespace qbl::engine
