// SET TEXTSIZE on the TDS test endpoint (see TdsTextSize.h).

#include "support/tds/TdsTextSize.h"

#include <QRegularExpression>

namespace qbltest::tds {

using namespace qbl::engine;

namespace {

constexpr qint64 kDefaultTextSize = 4096;

// How many bytes a value of the column takes per unit (character or byte) when it is cut; 0 for
// the columns TEXTSIZE does not touch.
int LongValueUnit(const ColumnInfo &c) {
    const QString type = c.typeName.toLower();
    if (type == u"text" || (type == u"varchar" && c.maxLength == -1))
        return 1;
    if (type == u"ntext" || (type == u"nvarchar" && c.maxLength == -1))
        return 2;
    if (type == u"image" || (type == u"varbinary" && c.maxLength == -1))
        return 1;
    return 0;
}

} // namespace

void TextSizeSession::noteTextSize(const QString &batch) {
    static const QRegularExpression set(QStringLiteral("\\bset\\s+textsize\\s+(\\d+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = set.globalMatch(batch); it.hasNext();) {
        const qint64 n = it.next().captured(1).toLongLong();
        m_textSize = n > 0 ? n : kDefaultTextSize;
    }
}

void TextSizeSession::cut(ExecResult &out) const {
    for (ResultSet &rs : out.resultSets) {
        for (int col = 0; col < rs.columns.size(); ++col) {
            const int unit = LongValueUnit(rs.columns[col]);
            if (unit == 0)
                continue;
            const qsizetype keep = qsizetype(m_textSize / unit);
            for (QVector<QVariant> &row : rs.rows) {
                QVariant &v = row[col];
                if (v.typeId() == QMetaType::QByteArray && v.toByteArray().size() > keep)
                    v = v.toByteArray().left(keep);
                else if (v.typeId() == QMetaType::QString && v.toString().size() > keep)
                    v = v.toString().left(keep);
            }
        }
    }
}

bool TextSizeSession::execute(const QString &batch, ExecResult &out, Error &err) {
    noteTextSize(batch);
    const bool ok = m_inner.execute(batch, out, err);
    cut(out);
    return ok;
}

bool TextSizeSession::execute(const QString &batch, QVector<Parameter> &params, ExecResult &out, Error &err) {
    noteTextSize(batch);
    const bool ok = m_inner.execute(batch, params, out, err);
    cut(out);
    return ok;
}

bool TextSizeSession::callProcedure(const QString &name, QVector<Parameter> &params, ExecResult &out, Error &err) {
    // sp_executesql runs its statement text as a batch
    for (const Parameter &p : params)
        if (p.value.typeId() == QMetaType::QString)
            noteTextSize(p.value.toString());
    const bool ok = m_inner.callProcedure(name, params, out, err);
    cut(out);
    return ok;
}

} // namespace qbltest::tds
