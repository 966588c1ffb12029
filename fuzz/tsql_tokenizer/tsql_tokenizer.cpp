// Fuzz target: the T-SQL tokenizer and the script splitter on any text.
// Properties: the token list ends with one End token and every token lies inside the text, in
// order; the batches of a script are its own lines, in order, each starting on the line it says.

#include "FuzzSupport.h"
#include "engine/Engine.h"
#include "engine/internal/Tokenizer.h"

#include <QVector>

using namespace qbl::engine;

namespace {

void checkTokens(const QString &sql) {
    TokenizeError err;
    const QVector<Token> tokens = tokenize(sql, err);
    FUZZ_CHECK(!tokens.isEmpty() && tokens.last().kind == Token::End);
    int lastEnd = 0;
    int lastLine = 1;
    for (int i = 0; i + 1 < tokens.size(); ++i) {
        const Token &t = tokens[i];
        FUZZ_CHECK(t.kind != Token::End);
        FUZZ_CHECK(t.pos >= lastEnd && t.pos <= t.end && t.end <= sql.size());
        FUZZ_CHECK(t.line >= lastLine);
        lastEnd = t.end;
        lastLine = t.line;
    }
}

void checkBatches(const QString &script) {
    QVector<int> lineStart{0, 0}; // lineStart[n]: offset of line n (from 1)
    for (int i = 0; i < script.size(); ++i)
        if (script[i] == QLatin1Char('\n'))
            lineStart << i + 1;
    int lastLine = 0;
    for (const ScriptBatch &b : splitScript(script)) {
        FUZZ_CHECK(b.firstLine > lastLine && b.firstLine < lineStart.size());
        FUZZ_CHECK(!b.text.trimmed().isEmpty());
        FUZZ_CHECK(QStringView(script).mid(lineStart[b.firstLine], b.text.size()) == b.text);
        lastLine = b.firstLine + int(b.text.count(QLatin1Char('\n'))) - 1;
        checkTokens(b.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qblfuzz::Input in(data, size);
    const QString sql = in.restText();
    checkTokens(sql);
    checkBatches(sql);
    return 0;
}
