#include "ado/AdoError.h"
#include "ado/AdoInternal.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace ado {

bool IsNull(const QVariant &value) { return !value.isValid() || value.isNull(); }

QString ValueText(const QVariant &v) {
    if (IsNull(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default:
        return v.toString();
    }
}

DataTypeEnum TypeFromSqlName(const QString &sqlTypeName) {
    static const QHash<QString, DataTypeEnum> map = {
        {QStringLiteral("int"), adInteger},
        {QStringLiteral("smallint"), adSmallInt},
        {QStringLiteral("tinyint"), adUnsignedTinyInt},
        {QStringLiteral("bigint"), adBigInt},
        {QStringLiteral("bit"), adBoolean},
        {QStringLiteral("decimal"), adNumeric},
        {QStringLiteral("numeric"), adNumeric},
        {QStringLiteral("money"), adCurrency},
        {QStringLiteral("smallmoney"), adCurrency},
        {QStringLiteral("float"), adDouble},
        {QStringLiteral("real"), adSingle},
        {QStringLiteral("datetime"), adDBTimeStamp},
        {QStringLiteral("smalldatetime"), adDBTimeStamp},
        {QStringLiteral("datetime2"), adDBTimeStamp},
        {QStringLiteral("date"), adDBDate},
        {QStringLiteral("time"), adDBTime},
        {QStringLiteral("char"), adChar},
        {QStringLiteral("varchar"), adVarChar},
        {QStringLiteral("text"), adLongVarChar},
        {QStringLiteral("nchar"), adWChar},
        {QStringLiteral("nvarchar"), adVarWChar},
        {QStringLiteral("sysname"), adVarWChar},
        {QStringLiteral("ntext"), adLongVarWChar},
        {QStringLiteral("xml"), adLongVarWChar},
        {QStringLiteral("binary"), adBinary},
        {QStringLiteral("varbinary"), adVarBinary},
        {QStringLiteral("image"), adLongVarBinary},
        {QStringLiteral("timestamp"), adBinary},
        {QStringLiteral("uniqueidentifier"), adGUID},
        {QStringLiteral("sql_variant"), adVariant},
    };
    return map.value(sqlTypeName.trimmed().toLower(), adEmpty);
}

// ---------------------------------------------------------------------------------------------
// Row store

void RowStore::buildIndex() {
    nameIndex.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const QString key = columns[i].name.toLower();
        if (!nameIndex.contains(key))
            nameIndex.insert(key, i);
    }
}

void RowStore::markDeleted(qint64 row) {
    if (deleted.empty())
        deleted.assign(size_t(rows.size()), 0);
    if (!deleted[size_t(row)]) {
        deleted[size_t(row)] = 1;
        ++deletedCount;
    }
}

// ---------------------------------------------------------------------------------------------
// Criteria of Find and Filter: field op value [AND|OR field op value ...]

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Like };

struct Criterion {
    // A leaf compares one column with one literal; an inner node joins two criteria.
    bool isLeaf = true;
    bool isAnd = true;
    CriterionPtr left, right;
    int column = -1;
    Op op = Op::Eq;
    bool literalNull = false;
    QString literal;
    bool numeric = false; // compare as numbers
    double number = 0;
    bool isDate = false;
    QDateTime date;
    QRegularExpression like;
};

namespace {

bool IsNumericType(DataTypeEnum t) {
    switch (t) {
    case adSmallInt:
    case adInteger:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adBigInt:
    case adNumeric:
        return true;
    default:
        return false;
    }
}

bool IsDateType(DataTypeEnum t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }

[[noreturn]] void BadCriterion() { Raise(adErrInvalidArgument); }

QDateTime ParseDate(const QString &text) {
    const QString t = text.trimmed();
    static const char *const formats[] = {"yyyy-MM-dd hh:mm:ss.zzz",
                                          "yyyy-MM-dd hh:mm:ss",
                                          "yyyy-MM-ddThh:mm:ss",
                                          "yyyy-MM-dd hh:mm",
                                          "yyyy-MM-dd",
                                          "M/d/yyyy h:mm:ss AP",
                                          "M/d/yyyy hh:mm:ss",
                                          "M/d/yyyy"};
    for (const char *f : formats) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

class CriterionParser {
public:
    CriterionParser(const QString &text, const RowStore &store) : s(text), store(store) {}

    CriterionPtr parseOr() {
        CriterionPtr left = parseAnd();
        while (keyword("OR")) {
            auto node = std::make_shared<Criterion>();
            node->isLeaf = false;
            node->isAnd = false;
            node->left = left;
            node->right = parseAnd();
            left = node;
        }
        return left;
    }

    CriterionPtr parseAnd() {
        CriterionPtr left = parsePrimary();
        while (keyword("AND")) {
            auto node = std::make_shared<Criterion>();
            node->isLeaf = false;
            node->isAnd = true;
            node->left = left;
            node->right = parsePrimary();
            left = node;
        }
        return left;
    }

    CriterionPtr parsePrimary() {
        skipBlanks();
        if (peek() == QLatin1Char('(')) {
            ++i;
            CriterionPtr inner = parseOr();
            skipBlanks();
            if (peek() != QLatin1Char(')'))
                BadCriterion();
            ++i;
            return inner;
        }
        return parseLeaf();
    }

    CriterionPtr parseLeaf() {
        auto c = std::make_shared<Criterion>();
        c->column = parseColumn();
        parseOperator(*c);
        parseValue(*c);
        return c;
    }

    bool atEnd() {
        skipBlanks();
        return i >= s.size();
    }

    bool sawAndOr = false;

private:
    QChar peek() const { return i < s.size() ? s[i] : QChar(); }
    void skipBlanks() {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    bool keyword(const char *word) {
        skipBlanks();
        const QLatin1String w(word);
        if (s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = i + w.size();
        if (after < s.size() && !s[after].isSpace() && s[after] != QLatin1Char('('))
            return false;
        i = after;
        sawAndOr = true;
        return true;
    }

    int parseColumn() {
        skipBlanks();
        QString name;
        if (peek() == QLatin1Char('[')) {
            ++i;
            while (i < s.size()) {
                if (s[i] == QLatin1Char(']')) {
                    if (i + 1 < s.size() && s[i + 1] == QLatin1Char(']')) {
                        name += QLatin1Char(']');
                        i += 2;
                        continue;
                    }
                    break;
                }
                name += s[i++];
            }
            if (i >= s.size())
                BadCriterion();
            ++i;
        } else {
            // A bare name runs up to the operator; blanks inside it are kept.
            const qsizetype start = i;
            while (i < s.size() && !QStringLiteral("=<>").contains(s[i])) {
                if (s[i].isSpace()) {
                    qsizetype j = i;
                    while (j < s.size() && s[j].isSpace())
                        ++j;
                    if (s.mid(j, 4).compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0 &&
                        (j + 4 >= s.size() || s[j + 4].isSpace() || s[j + 4] == QLatin1Char('\'')))
                        break;
                }
                ++i;
            }
            name = s.mid(start, i - start).trimmed();
        }
        if (name.isEmpty())
            BadCriterion();
        const auto it = store.nameIndex.constFind(name.toLower());
        if (it == store.nameIndex.constEnd())
            BadCriterion();
        return it.value();
    }

    void parseOperator(Criterion &c) {
        skipBlanks();
        static const struct {
            const char *text;
            Op op;
        } ops[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}};
        for (const auto &o : ops) {
            const QLatin1String t(o.text);
            if (s.mid(i, t.size()) == t) {
                i += t.size();
                c.op = o.op;
                return;
            }
        }
        if (keyword("LIKE")) {
            sawAndOr = false;
            c.op = Op::Like;
            return;
        }
        BadCriterion();
    }

    void parseValue(Criterion &c) {
        skipBlanks();
        const QChar q = peek();
        QString value;
        bool quoted = false;
        if (q == QLatin1Char('\'') || q == QLatin1Char('"') || q == QLatin1Char('#')) {
            quoted = q != QLatin1Char('#');
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == q) {
                    if (q != QLatin1Char('#') && i + 1 < s.size() && s[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                BadCriterion();
            if (q == QLatin1Char('#')) {
                c.isDate = true;
                c.date = ParseDate(value);
                if (!c.date.isValid())
                    BadCriterion();
            }
        } else {
            const qsizetype start = i;
            while (i < s.size() && !s[i].isSpace() && s[i] != QLatin1Char(')'))
                ++i;
            value = s.mid(start, i - start);
            if (value.isEmpty())
                BadCriterion();
            if (value.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) {
                c.literalNull = true;
                if (c.op != Op::Eq && c.op != Op::Ne)
                    BadCriterion();
                return;
            }
        }
        c.literal = value;
        const ColumnInfo &col = store.columns[c.column];
        if (c.op == Op::Like) {
            QString rx;
            for (const QChar ch : value) {
                if (ch == QLatin1Char('*') || ch == QLatin1Char('%'))
                    rx += QStringLiteral(".*");
                else if (ch == QLatin1Char('_'))
                    rx += QLatin1Char('.');
                else
                    rx += QRegularExpression::escape(QString(ch));
            }
            c.like = QRegularExpression(QRegularExpression::anchoredPattern(rx),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
            return;
        }
        if (IsNumericType(col.type) || col.type == adBoolean) {
            bool ok = false;
            double d = value.trimmed().toDouble(&ok);
            if (!ok && col.type == adBoolean) {
                if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                    d = 1;
                    ok = true;
                } else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                    d = 0;
                    ok = true;
                }
            }
            if (ok) {
                c.numeric = true;
                c.number = (col.type == adBoolean) ? (d != 0 ? 1 : 0) : d;
            } else if (!quoted) {
                BadCriterion();
            }
        } else if (IsDateType(col.type) && !c.isDate) {
            const QDateTime dt = ParseDate(value);
            if (dt.isValid()) {
                c.isDate = true;
                c.date = dt;
            }
        }
    }

    const QString &s;
    const RowStore &store;
    qsizetype i = 0;
};

template <typename T> int Compare3(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

bool ApplyOp(Op op, int cmp) {
    switch (op) {
    case Op::Eq:
        return cmp == 0;
    case Op::Ne:
        return cmp != 0;
    case Op::Lt:
        return cmp < 0;
    case Op::Le:
        return cmp <= 0;
    case Op::Gt:
        return cmp > 0;
    case Op::Ge:
        return cmp >= 0;
    case Op::Like:
        return false;
    }
    return false;
}

} // namespace

CriterionPtr ParseCriterion(const QString &text, const RowStore &store, bool allowAndOr) {
    CriterionParser p(text, store);
    CriterionPtr c = allowAndOr ? p.parseOr() : p.parseLeaf();
    if (!p.atEnd())
        BadCriterion();
    return c;
}

bool Matches(const Criterion &c, const QVector<QVariant> &row) {
    if (!c.isLeaf) {
        const bool l = Matches(*c.left, row);
        if (c.isAnd)
            return l && Matches(*c.right, row);
        return l || Matches(*c.right, row);
    }
    const QVariant &v = row[c.column];
    const bool null = IsNull(v);
    if (c.literalNull)
        return (c.op == Op::Eq) == null;
    if (null)
        return false;
    if (c.op == Op::Like)
        return c.like.match(ValueText(v)).hasMatch();
    if (c.numeric) {
        bool ok = false;
        const double d = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1.0 : 0.0) : v.toDouble(&ok);
        if (v.typeId() != QMetaType::Bool && !ok)
            return false;
        return ApplyOp(c.op, Compare3(d, c.number));
    }
    if (c.isDate && (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)) {
        // Server dates carry no zone: compare the calendar date and clock time as they read.
        const QDateTime raw = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        const QDateTime dt(raw.date(), raw.time(), Qt::UTC);
        return ApplyOp(c.op, Compare3(dt, QDateTime(c.date.date(), c.date.time(), Qt::UTC)));
    }
    const int cmp = QString::compare(ValueText(v), c.literal, Qt::CaseInsensitive);
    return ApplyOp(c.op, cmp < 0 ? -1 : (cmp > 0 ? 1 : 0));
}

// ---------------------------------------------------------------------------------------------
// Recordset state

bool RecordsetImpl::visible(qint64 row) const {
    if (store->isDeleted(row))
        return false;
    return !filter || Matches(*filter, store->rows[row]);
}

qint64 RecordsetImpl::nextVisible(qint64 from) const {
    const qint64 n = rowCount();
    if (!filter && store->deletedCount == 0)
        return from < n ? from : n;
    for (qint64 r = from; r < n; ++r)
        if (visible(r))
            return r;
    return n;
}

qint64 RecordsetImpl::prevVisible(qint64 from) const {
    if (!filter && store->deletedCount == 0)
        return from;
    for (qint64 r = from; r >= 0; --r)
        if (visible(r))
            return r;
    return -1;
}

void RecordsetImpl::moveToFirst() {
    const qint64 r = nextVisible(0);
    if (r >= rowCount()) {
        pos = rowCount();
        bof = eof = true;
    } else {
        pos = r;
        bof = eof = false;
    }
}

const QVariant &RecordsetImpl::currentValue(int column) const {
    if (bof || eof || pos < 0 || pos >= rowCount())
        Raise(adErrNoCurrentRecord);
    if (store->isDeleted(pos))
        Raise(adErrDeletedRow);
    return store->rows[pos][column];
}

// ---------------------------------------------------------------------------------------------
// Field

namespace {
const ColumnInfo &ColumnOf(const std::shared_ptr<RecordsetImpl> &rs, int index) {
    if (!rs || !rs->open || !rs->store)
        Raise(adErrObjectClosed);
    return rs->store->columns[index];
}
} // namespace

QString Field::Name() const { return ColumnOf(m_rs, m_index).name; }
DataTypeEnum Field::Type() const { return ColumnOf(m_rs, m_index).type; }
long Field::DefinedSize() const { return ColumnOf(m_rs, m_index).definedSize; }
int Field::Precision() const { return ColumnOf(m_rs, m_index).precision; }
int Field::NumericScale() const { return ColumnOf(m_rs, m_index).numericScale; }

QVariant Field::Value() const {
    ColumnOf(m_rs, m_index);
    return m_rs->currentValue(m_index);
}

long Field::ActualSize() const {
    const QVariant v = Value();
    if (ado::IsNull(v))
        return 0;
    if (v.typeId() == QMetaType::QByteArray)
        return long(v.toByteArray().size());
    if (v.typeId() == QMetaType::QString)
        return long(v.toString().size());
    return DefinedSize();
}

int FieldList::Count() const {
    if (!m_rs || !m_rs->open || !m_rs->store)
        Raise(adErrObjectClosed);
    return int(m_rs->store->columns.size());
}

Field FieldList::Item(int index) const {
    if (index < 0 || index >= Count())
        Raise(adErrItemNotFound);
    return Field(m_rs, index);
}

Field FieldList::Item(const QString &name) const {
    Count();
    const auto it = m_rs->store->nameIndex.constFind(name.toLower());
    if (it == m_rs->store->nameIndex.constEnd())
        Raise(adErrItemNotFound);
    return Field(m_rs, it.value());
}

// ---------------------------------------------------------------------------------------------
// Recordset

Recordset Recordset::New() {
    Recordset rs;
    rs.d = std::make_shared<RecordsetImpl>();
    return rs;
}

Recordset Recordset::FromStore(std::shared_ptr<RowStore> store) {
    Recordset rs = New();
    rs.AttachStore(std::move(store));
    return rs;
}

void Recordset::AttachStore(std::shared_ptr<RowStore> store) {
    if (!d)
        d = std::make_shared<RecordsetImpl>();
    if (store->nameIndex.isEmpty() && !store->columns.isEmpty())
        store->buildIndex();
    d->store = std::move(store);
    d->open = true;
    d->filter.reset();
    d->filterText.clear();
    d->moveToFirst();
}

Recordset Recordset::FromData(const QVector<ColumnInfo> &columns, QVector<QVector<QVariant>> rows) {
    auto store = std::make_shared<RowStore>();
    store->columns = columns;
    for (auto &row : rows)
        row.resize(columns.size());
    store->rows = std::move(rows);
    store->buildIndex();
    return FromStore(std::move(store));
}

RecordsetImpl &Recordset::checkOpen() const {
    if (!d)
        Raise(kErrObjectNotSet);
    if (!d->open)
        Raise(adErrObjectClosed);
    return *d;
}

void Recordset::Close() {
    checkOpen();
    d->open = false;
    d->store.reset();
    d->filter.reset();
    d->filterText.clear();
    d->activeConnection.reset();
    d->pending.reset();
    d->bof = d->eof = true;
    d->pos = -1;
}

int Recordset::State() const { return d && d->open ? adStateOpen : adStateClosed; }

int Recordset::CursorLocation() const { return d ? d->cursorLocation : adUseServer; }
void Recordset::SetCursorLocation(int location) {
    if (!d)
        Raise(kErrObjectNotSet);
    if (location != adUseServer && location != adUseClient)
        Raise(adErrInvalidArgument);
    d->cursorLocation = location;
}
int Recordset::CacheSize() const { return d ? d->cacheSize : 1; }
void Recordset::SetCacheSize(int size) {
    if (!d)
        Raise(kErrObjectNotSet);
    if (size < 1)
        Raise(adErrInvalidArgument);
    d->cacheSize = size;
}
int Recordset::MarshalOptions() const { return d ? d->marshalOptions : adMarshalAll; }
void Recordset::SetMarshalOptions(int options) {
    if (!d)
        Raise(kErrObjectNotSet);
    d->marshalOptions = options;
}

bool Recordset::Bof() const { return checkOpen().bof; }
bool Recordset::Eof() const { return checkOpen().eof; }

void Recordset::MoveFirst() {
    RecordsetImpl &r = checkOpen();
    if (r.bof && r.eof)
        Raise(adErrNoCurrentRecord);
    r.moveToFirst();
}

void Recordset::MoveLast() {
    RecordsetImpl &r = checkOpen();
    if (r.bof && r.eof)
        Raise(adErrNoCurrentRecord);
    const qint64 last = r.prevVisible(r.rowCount() - 1);
    if (last < 0) {
        r.pos = r.rowCount();
        r.bof = r.eof = true;
    } else {
        r.pos = last;
        r.bof = r.eof = false;
    }
}

void Recordset::MoveNext() {
    RecordsetImpl &r = checkOpen();
    if (r.eof)
        Raise(adErrNoCurrentRecord);
    const qint64 next = r.nextVisible(r.bof ? 0 : r.pos + 1);
    r.bof = false;
    r.pos = next;
    if (next >= r.rowCount()) {
        r.eof = true;
        // With no row left at all both ends are reached.
        if (r.nextVisible(0) >= r.rowCount())
            r.bof = true;
    }
}

void Recordset::MovePrevious() {
    RecordsetImpl &r = checkOpen();
    if (r.bof)
        Raise(adErrNoCurrentRecord);
    const qint64 prev = r.prevVisible(r.eof ? r.rowCount() - 1 : r.pos - 1);
    r.eof = false;
    r.pos = prev;
    if (prev < 0) {
        r.bof = true;
        if (r.nextVisible(0) >= r.rowCount())
            r.eof = true;
    }
}

long Recordset::RecordCount() const {
    RecordsetImpl &r = checkOpen();
    if (!r.filter)
        return long(r.rowCount() - r.store->deletedCount);
    long n = 0;
    for (qint64 i = 0; i < r.rowCount(); ++i)
        if (r.visible(i))
            ++n;
    return n;
}

FieldList Recordset::GetFields() const {
    checkOpen();
    return FieldList(d);
}

void Recordset::Find(const QString &criteria, long skipRecords, int searchDirection) {
    RecordsetImpl &r = checkOpen();
    if (skipRecords < 0)
        Raise(adErrInvalidArgument);
    const CriterionPtr c = ParseCriterion(criteria, *r.store, false);
    const qint64 n = r.rowCount();
    if (searchDirection == adSearchBackward) {
        qint64 row = r.eof ? n - 1 : r.pos;
        if (r.bof && !r.eof)
            row = -1;
        for (long k = 0; k < skipRecords && row >= 0; ++k)
            row = r.prevVisible(row - 1);
        for (row = r.prevVisible(row); row >= 0; row = r.prevVisible(row - 1)) {
            if (Matches(*c, r.store->rows[row])) {
                r.pos = row;
                r.bof = r.eof = false;
                return;
            }
        }
        r.pos = -1;
        r.bof = true;
        r.eof = r.nextVisible(0) >= n;
        return;
    }
    qint64 row = r.bof ? 0 : r.pos;
    if (r.eof)
        row = n;
    for (long k = 0; k < skipRecords && row < n; ++k)
        row = r.nextVisible(row + 1);
    for (row = r.nextVisible(row); row < n; row = r.nextVisible(row + 1)) {
        if (Matches(*c, r.store->rows[row])) {
            r.pos = row;
            r.bof = r.eof = false;
            return;
        }
    }
    r.pos = n;
    r.eof = true;
    r.bof = r.nextVisible(0) >= n;
}

QString Recordset::Filter() const { return checkOpen().filterText; }

void Recordset::SetFilter(const QString &criteria) {
    RecordsetImpl &r = checkOpen();
    const QString text = criteria.trimmed();
    if (text.isEmpty() || text == QLatin1String("0")) {
        r.filter.reset();
        r.filterText.clear();
    } else {
        r.filter = ParseCriterion(text, *r.store, true);
        r.filterText = criteria;
    }
    r.moveToFirst();
}

Recordset Recordset::Clone() const {
    RecordsetImpl &r = checkOpen();
    Recordset c = New();
    c.d->store = r.store;
    c.d->open = true;
    c.d->cursorLocation = r.cursorLocation;
    c.d->cacheSize = r.cacheSize;
    c.d->marshalOptions = r.marshalOptions;
    c.d->activeConnection = r.activeConnection;
    c.d->moveToFirst();
    return c;
}

Recordset Recordset::NextRecordset() {
    if (!d)
        Raise(kErrObjectNotSet);
    if (!d->pending || d->pending->items.empty()) {
        d->pending.reset();
        return Recordset();
    }
    PendingResults::Item item = std::move(d->pending->items.front());
    d->pending->items.pop_front();
    if (item.error) {
        // What follows the error stays with this recordset: the next call hands it on.
        if (d->pending->items.empty())
            d->pending.reset();
        throw *item.error;
    }
    std::shared_ptr<PendingResults> pending = std::move(d->pending);
    d->pending.reset();
    Recordset next = New();
    next.d->cursorLocation = d->cursorLocation;
    next.d->cacheSize = d->cacheSize;
    next.d->marshalOptions = d->marshalOptions;
    next.AttachStore(item.store);
    // The next result is bound to the connection as this one is (a detached recordset's are not).
    next.d->activeConnection = d->activeConnection;
    if (!pending->items.empty())
        next.d->pending = std::move(pending);
    return next;
}

Bookmark Recordset::GetBookmark() const {
    RecordsetImpl &r = checkOpen();
    if (r.bof || r.eof || r.pos < 0 || r.pos >= r.rowCount())
        Raise(adErrNoCurrentRecord);
    return r.pos + 1;
}

void Recordset::SetBookmark(Bookmark bookmark) {
    RecordsetImpl &r = checkOpen();
    const qint64 row = bookmark - 1;
    if (row < 0 || row >= r.rowCount())
        Raise(adErrInvalidArgument);
    if (r.store->isDeleted(row))
        Raise(adErrNoCurrentRecord);
    r.pos = row;
    r.bof = r.eof = false;
}

void Recordset::Delete(int affectRecords) {
    RecordsetImpl &r = checkOpen();
    if (affectRecords != adAffectCurrent)
        Raise(adErrFeatureNotAvailable);
    if (r.bof || r.eof || r.pos < 0 || r.pos >= r.rowCount())
        Raise(adErrNoCurrentRecord);
    if (r.store->isDeleted(r.pos))
        Raise(adErrDeletedRow);
    r.store->markDeleted(r.pos);
}

} // namespace ado
