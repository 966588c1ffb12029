// The catalog reports among the system procedures: sp_help, sp_helpindex, sp_columns and
// sp_spaceused, with result sets shaped as the server shapes them.

#include <QDateTime>
#include <QFileInfo>

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {

struct ColSpec {
    const char *name;
    const char *type;
    int length;
};

ResultSet resultSet(std::initializer_list<ColSpec> cols) {
    ResultSet rs;
    for (const ColSpec &c : cols) {
        ColumnInfo ci;
        ci.name = QString::fromLatin1(c.name);
        ci.typeName = QString::fromLatin1(c.type);
        ci.maxLength = c.length;
        rs.columns << ci;
    }
    return rs;
}

// The object type as sp_help names it.
QString objectTypeText(const QString &xtype) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("U"), QStringLiteral("user table")},
        {QStringLiteral("V"), QStringLiteral("view")},
        {QStringLiteral("P"), QStringLiteral("stored procedure")},
        {QStringLiteral("S"), QStringLiteral("system table")},
        {QStringLiteral("TR"), QStringLiteral("trigger")},
        {QStringLiteral("FN"), QStringLiteral("scalar function")},
        {QStringLiteral("IF"), QStringLiteral("inline function")},
        {QStringLiteral("TF"), QStringLiteral("table function")},
        {QStringLiteral("D"), QStringLiteral("default (maybe cns)")},
        {QStringLiteral("C"), QStringLiteral("check cns")},
        {QStringLiteral("F"), QStringLiteral("foreign key cns")},
        {QStringLiteral("PK"), QStringLiteral("primary key cns")},
        {QStringLiteral("UQ"), QStringLiteral("unique key cns")},
        {QStringLiteral("R"), QStringLiteral("rule")},
    };
    return names.value(xtype.toUpper(), QStringLiteral("unknown"));
}

const char *kCollation = "SQL_Latin1_General_CP1_CI_AS";

// A number as sp_help shows precision and scale: char(5), blank for types without them.
QVariant char5(std::optional<int> n) { return n ? QString::number(*n).leftJustified(5) : QStringLiteral("     "); }

// ODBC's code for a type (sp_columns DATA_TYPE).
int odbcType(const TypeDesc &t) {
    static const QHash<QString, int> codes = {
        {QStringLiteral("char"), 1},
        {QStringLiteral("varchar"), 12},
        {QStringLiteral("nchar"), -8},
        {QStringLiteral("nvarchar"), -9},
        {QStringLiteral("text"), -1},
        {QStringLiteral("ntext"), -10},
        {QStringLiteral("int"), 4},
        {QStringLiteral("smallint"), 5},
        {QStringLiteral("tinyint"), -6},
        {QStringLiteral("bigint"), -5},
        {QStringLiteral("bit"), -7},
        {QStringLiteral("decimal"), 3},
        {QStringLiteral("numeric"), 2},
        {QStringLiteral("money"), 3},
        {QStringLiteral("smallmoney"), 3},
        {QStringLiteral("float"), 6},
        {QStringLiteral("real"), 7},
        {QStringLiteral("datetime"), 11},
        {QStringLiteral("smalldatetime"), 11},
        {QStringLiteral("binary"), -2},
        {QStringLiteral("varbinary"), -3},
        {QStringLiteral("image"), -4},
        {QStringLiteral("timestamp"), -2},
        {QStringLiteral("sql_variant"), -150},
        {QStringLiteral("uniqueidentifier"), -11},
        {QStringLiteral("xml"), -152},
    };
    return codes.value(t.name, 0);
}

// Precision and length as ODBC reports them (sp_columns PRECISION and LENGTH).
struct OdbcSize {
    int precision;
    int length;
    std::optional<int> scale;
    std::optional<int> radix;
};

OdbcSize odbcSize(const TypeDesc &t) {
    const QString &n = t.name;
    if (t.isChar() || t.isBinary()) {
        const int chars = t.isMax ? 2147483647 : (t.isUnicode() ? t.length / 2 : t.length);
        return {chars, t.isMax ? 2147483647 : t.length, std::nullopt, std::nullopt};
    }
    if (n == u"int")
        return {10, 4, 0, 10};
    if (n == u"smallint")
        return {5, 2, 0, 10};
    if (n == u"tinyint")
        return {3, 1, 0, 10};
    if (n == u"bigint")
        return {19, 8, 0, 10};
    if (n == u"bit")
        return {1, 1, 0, std::nullopt};
    if (n == u"decimal" || n == u"numeric")
        return {t.prec, t.prec + 2, t.scale, 10};
    if (n == u"money")
        return {19, 21, 4, 10};
    if (n == u"smallmoney")
        return {10, 12, 4, 10};
    if (n == u"float")
        return {15, 8, std::nullopt, 10};
    if (n == u"real")
        return {7, 4, std::nullopt, 10};
    if (n == u"datetime")
        return {23, 16, 3, std::nullopt};
    if (n == u"smalldatetime")
        return {16, 16, 0, std::nullopt};
    if (n == u"uniqueidentifier")
        return {36, 16, std::nullopt, std::nullopt};
    return {t.length, t.length, std::nullopt, std::nullopt};
}

// A size in KB as sp_spaceused writes it ("24 KB").
QString kb(qint64 bytes) { return QStringLiteral("%1 KB").arg((bytes + 8191) / 8192 * 8); }

} // namespace

ObjInfo Executor::helpObject(const ProcCall &c, const char *param) {
    const QString written = c.str(0, param);
    QString pfx;
    auto o = m_s.resolveObject(splitObjectName(written), &pfx);
    if (!o || !pfx.isEmpty())
        fail(Msg::ObjectNotInDatabase, {written, dbName()}, c.tok);
    return *o;
}

void Executor::spHelp(const ProcCall &c) {
    bool given = false;
    for (const Parameter &p : c.params)
        if (p.direction != Parameter::ReturnValue && !p.value.isNull())
            given = true;
    if (!given) {
        ResultSet objects =
            resultSet({{"Name", "nvarchar", 256}, {"Owner", "nvarchar", 256}, {"Object_type", "nvarchar", 62}});
        Stmt st(m_s.db(), QStringLiteral("SELECT o.name, s.name, o.xtype FROM sysobjects o LEFT JOIN qbl_schemas s ON "
                                         "s.schema_id = o.uid ORDER BY o.xtype, o.name"));
        while (st.step())
            objects.rows.push_back({st.text(0), st.text(1), objectTypeText(st.text(2).trimmed())});
        m_out.resultSets << objects;
        ResultSet types = resultSet({{"User_type", "nvarchar", 256},
                                     {"Storage_type", "nvarchar", 256},
                                     {"Length", "smallint", 2},
                                     {"Nullable", "varchar", 35}});
        Stmt ut(m_s.db(),
                QStringLiteral("SELECT u.name, b.name, u.length, u.allownulls FROM systypes u INNER JOIN "
                               "systypes b ON b.xusertype = u.xtype WHERE u.xusertype > 256 ORDER BY u.name"));
        while (ut.step())
            types.rows.push_back(
                {ut.text(0), ut.text(1), ut.i64(2), ut.i(3) ? QStringLiteral("yes") : QStringLiteral("no")});
        m_out.resultSets << types;
        return;
    }
    const ObjInfo o = helpObject(c, "@objname");
    Stmt head(m_s.db(), QStringLiteral("SELECT crdate FROM sysobjects WHERE id = ?"));
    head.bind(1, o.id);
    head.step();
    ResultSet first = resultSet({{"Name", "nvarchar", 256},
                                 {"Owner", "nvarchar", 256},
                                 {"Type", "nvarchar", 62},
                                 {"Created_datetime", "datetime", 8}});
    first.rows.push_back({o.name, cat().schemaName(o.uid), objectTypeText(o.xtype),
                          QDateTime::fromString(head.text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    m_out.resultSets << first;
    if (o.xtype == u"U" || o.xtype == u"V" || o.xtype == u"S")
        helpColumns(o);
    else
        helpParameters(o);
    if (o.xtype == u"U") {
        ResultSet fg = resultSet({{"Data_located_on_filegroup", "nvarchar", 256}});
        fg.rows.push_back({QStringLiteral("PRIMARY")});
        m_out.resultSets << fg;
        helpIndexes(o);
        helpConstraints(o);
    }
}

void Executor::helpColumns(const ObjInfo &o) {
    ResultSet cols = resultSet({{"Column_name", "nvarchar", 256},
                                {"Type", "nvarchar", 256},
                                {"Computed", "varchar", 35},
                                {"Length", "int", 4},
                                {"Prec", "char", 5},
                                {"Scale", "char", 5},
                                {"Nullable", "varchar", 35},
                                {"TrimTrailingBlanks", "varchar", 35},
                                {"FixedLenNullInSource", "varchar", 35},
                                {"Collation", "nvarchar", 256}});
    const QVector<ColInfo> list = cat().columns(o.id);
    Stmt collation(m_s.db(),
                   QStringLiteral("SELECT collation FROM syscolumns WHERE id = ? AND colid = ? AND number = 0"));
    for (const ColInfo &col : list) {
        const TypeDesc &t = col.type;
        collation.reset();
        collation.bind(1, o.id).bind(2, col.colid);
        const QVariant collationName = t.isChar() && collation.step() ? QVariant(collation.text(0)) : QVariant();
        const bool numeric = t.isExactNumeric() || t.isInteger() || t.isFloat();
        const bool padded = t.isChar() || t.isBinary();
        const QString typeName = col.xusertype > 256 ? userTypeName(col.xusertype) : t.name;
        cols.rows.push_back(
            {col.name, typeName, col.computed ? QStringLiteral("yes") : QStringLiteral("no"),
             qint64(t.isMax ? -1 : t.length), char5(numeric ? std::optional<int>(t.prec) : std::nullopt),
             char5(numeric ? std::optional<int>(t.scale) : std::nullopt),
             col.nullable ? QStringLiteral("yes") : QStringLiteral("no"),
             padded ? QStringLiteral("no") : QStringLiteral("(n/a)"),
             padded ? (col.nullable ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("(n/a)"),
             collationName});
    }
    m_out.resultSets << cols;
    ResultSet ident = resultSet({{"Identity", "nvarchar", 256},
                                 {"Seed", "numeric", 17},
                                 {"Increment", "numeric", 17},
                                 {"Not For Replication", "int", 4}});
    Stmt id(m_s.db(), QStringLiteral("SELECT c.name, i.seed, i.incr FROM qbl_identity i INNER JOIN syscolumns c ON "
                                     "c.id = i.id AND c.colid = i.colid AND c.number = 0 WHERE i.id = ?"));
    id.bind(1, o.id);
    if (id.step())
        ident.rows.push_back({id.text(0), QString::number(id.i64(1)), QString::number(id.i64(2)), qint64(0)});
    else
        ident.rows.push_back({QStringLiteral("No identity column defined."), QVariant(), QVariant(), QVariant()});
    m_out.resultSets << ident;
    ResultSet guid = resultSet({{"RowGuidCol", "nvarchar", 256}});
    Stmt rowGuid(m_s.db(), QStringLiteral("SELECT name FROM syscolumns WHERE id = ? AND number = 0 AND "
                                          "(colstat & %1) <> 0")
                               .arg(kColstatRowGuidCol));
    rowGuid.bind(1, o.id);
    guid.rows.push_back({rowGuid.step() ? rowGuid.text(0) : QStringLiteral("No rowguidcol column defined.")});
    m_out.resultSets << guid;
}

QString Executor::userTypeName(int xusertype) {
    Stmt st(m_s.db(), QStringLiteral("SELECT name FROM systypes WHERE xusertype = ?"));
    st.bind(1, xusertype);
    return st.step() ? st.text(0) : QString();
}

void Executor::helpParameters(const ObjInfo &o) {
    ResultSet params = resultSet({{"Parameter_name", "nvarchar", 256},
                                  {"Type", "nvarchar", 256},
                                  {"Length", "smallint", 2},
                                  {"Prec", "int", 4},
                                  {"Scale", "int", 4},
                                  {"Param_order", "int", 4},
                                  {"Collation", "nvarchar", 256}});
    Stmt st(m_s.db(), QStringLiteral("SELECT c.name, t.name, c.length, c.prec, c.scale, c.colid, c.xtype FROM "
                                     "syscolumns c LEFT JOIN systypes t ON t.xusertype = c.xusertype WHERE c.id = ? "
                                     "AND c.name LIKE '@%' ORDER BY c.colid"));
    st.bind(1, o.id);
    while (st.step()) {
        const int xtype = st.i(6);
        const bool text = xtype == 35 || xtype == 99 || xtype == 167 || xtype == 175 || xtype == 231 || xtype == 239;
        params.rows.push_back({st.text(0), st.text(1), st.i64(2), st.i64(3), st.i64(4), st.i64(5),
                               text ? QVariant(QString::fromLatin1(kCollation)) : QVariant()});
    }
    if (!params.rows.isEmpty())
        m_out.resultSets << params;
}

// The indexes of a table as sp_helpindex lists them; false when it has none.
bool Executor::helpIndexes(const ObjInfo &o) {
    ResultSet rs = resultSet(
        {{"index_name", "nvarchar", 256}, {"index_description", "varchar", 210}, {"index_keys", "nvarchar", 2078}});
    Stmt ix(m_s.db(), QStringLiteral("SELECT indid, name, status FROM sysindexes WHERE id = ? AND indid BETWEEN 1 AND "
                                     "250 AND (status & 96) = 0 ORDER BY name"));
    ix.bind(1, o.id);
    while (ix.step()) {
        const int status = ix.i(2);
        QStringList desc = {(status & 16) ? QStringLiteral("clustered") : QStringLiteral("nonclustered")};
        if (status & kIndexStatusIgnoreDupKey)
            desc << QStringLiteral("ignore duplicate keys");
        if (status & 2)
            desc << QStringLiteral("unique");
        if (status & 2048)
            desc << QStringLiteral("primary key");
        if (status & 4096)
            desc << QStringLiteral("unique key");
        rs.rows.push_back({ix.text(1), desc.join(QStringLiteral(", ")) + QStringLiteral(" located on PRIMARY"),
                           indexKeys(o.id, ix.i(0)).join(QStringLiteral(", "))});
    }
    if (rs.rows.isEmpty()) {
        m_out.addMessage(
            QStringLiteral("The object '%1' does not have any indexes, or you do not have permissions.").arg(o.name));
        return false;
    }
    m_out.resultSets << rs;
    return true;
}

QStringList Executor::indexKeys(qint64 table, int indid) {
    Stmt st(m_s.db(), QStringLiteral("SELECT c.name, COALESCE(x.is_descending, 0) FROM sysindexkeys k "
                                     "INNER JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid AND c.number = 0 "
                                     "LEFT JOIN qbl_index_columns x ON x.id = k.id AND x.indid = k.indid AND "
                                     "x.colid = k.colid WHERE k.id = ? AND k.indid = ? ORDER BY k.keyno"));
    st.bind(1, table).bind(2, indid);
    QStringList keys;
    while (st.step())
        keys << st.text(0) + (st.i(1) ? QStringLiteral("(-)") : QString());
    return keys;
}

// sp_help's status_for_replication of a CHECK or foreign key with that sysobjects status.
static QString forReplication(int status) {
    return (status & kStatusConstraintNotForRepl) ? QStringLiteral("Not_For_Replication")
                                                  : QStringLiteral("Is_For_Replication");
}

void Executor::helpConstraints(const ObjInfo &o) {
    ResultSet rs = resultSet({{"constraint_type", "nvarchar", 292},
                              {"constraint_name", "nvarchar", 256},
                              {"delete_action", "nvarchar", 18},
                              {"update_action", "nvarchar", 18},
                              {"status_enabled", "varchar", 8},
                              {"status_for_replication", "varchar", 19},
                              {"constraint_keys", "nvarchar", 4156}});
    const QString na = QStringLiteral("(n/a)");
    Stmt st(m_s.db(), QStringLiteral("SELECT c.id, c.name, c.xtype, c.info, c.status, (SELECT i.indid FROM sysindexes "
                                     "i WHERE i.id = c.parent_obj AND i.name = c.name), (SELECT i.status FROM "
                                     "sysindexes i WHERE i.id = c.parent_obj AND i.name = c.name) FROM sysobjects c "
                                     "WHERE c.parent_obj = ? AND c.xtype IN ('PK','UQ','F','C','D') ORDER BY c.name"));
    st.bind(1, o.id);
    const QVector<ColInfo> cols = cat().columns(o.id);
    auto colName = [&](int colid) {
        for (const ColInfo &ci : cols)
            if (ci.colid == colid)
                return ci.name;
        return QString();
    };
    while (st.step()) {
        const QString kind = st.text(2).trimmed();
        const QString name = st.text(1);
        const bool enabled = (st.i(4) & 256) == 0;
        if (kind == u"PK" || kind == u"UQ") {
            const QString type = QStringLiteral("%1 (%2)").arg(
                kind == u"PK" ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"),
                (st.i(6) & 16) ? QStringLiteral("clustered") : QStringLiteral("non-clustered"));
            rs.rows.push_back({type, name, na, na, na, na, indexKeys(o.id, st.i(5)).join(QStringLiteral(", "))});
        } else if (kind == u"D" || kind == u"C") {
            const QString type = kind == u"D"  ? QStringLiteral("DEFAULT on column %1").arg(colName(st.i(3)))
                                 : st.i(3) > 0 ? QStringLiteral("CHECK on column %1").arg(colName(st.i(3)))
                                               : QStringLiteral("CHECK Table Level ");
            const QString state = kind == u"D" ? na : enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
            rs.rows.push_back(
                {type, name, na, na, state, kind == u"D" ? na : forReplication(st.i(4)), cat().text(st.i64(0))});
        } else {
            Stmt ref(m_s.db(),
                     QStringLiteral("SELECT c.name, r.name, s.name, rc.name FROM sysforeignkeys f INNER JOIN "
                                    "syscolumns c ON c.id = f.fkeyid AND c.colid = f.fkey AND c.number = 0 "
                                    "INNER JOIN sysobjects r ON r.id = f.rkeyid INNER JOIN qbl_schemas s ON "
                                    "s.schema_id = r.uid INNER JOIN syscolumns rc ON rc.id = f.rkeyid AND "
                                    "rc.colid = f.rkey AND rc.number = 0 WHERE f.constid = ? ORDER BY f.keyno"));
            ref.bind(1, st.i64(0));
            QStringList fk, rk;
            QString target;
            while (ref.step()) {
                fk << ref.text(0);
                rk << ref.text(3);
                target = QStringLiteral("%1.%2.%3").arg(dbName(), ref.text(2), ref.text(1));
            }
            const auto actionText = [](int action) {
                return action == kCascade      ? QStringLiteral("Cascade")
                       : action == kSetNull    ? QStringLiteral("Set Null")
                       : action == kSetDefault ? QStringLiteral("Set Default")
                                               : QStringLiteral("No Action");
            };
            rs.rows.push_back({QStringLiteral("FOREIGN KEY"), name, actionText(deleteAction(st.i(4))),
                               actionText(updateAction(st.i(4))),
                               enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
                               forReplication(st.i(4)), fk.join(QStringLiteral(", "))});
            rs.rows.push_back({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                               QStringLiteral(" "), QStringLiteral(" "),
                               QStringLiteral("REFERENCES %1 (%2)").arg(target, rk.join(QStringLiteral(", ")))});
        }
    }
    if (rs.rows.isEmpty())
        m_out.addMessage(
            QStringLiteral("No constraints are defined on object '%1', or you do not have permissions.").arg(o.name));
    else
        m_out.resultSets << rs;
    ResultSet refs = resultSet({{"Table is referenced by foreign key", "nvarchar", 1032}});
    Stmt by(m_s.db(),
            QStringLiteral("SELECT t.name, s.name, c.name FROM sysreferences r INNER JOIN sysobjects c ON c.id "
                           "= r.constid INNER JOIN sysobjects t ON t.id = r.fkeyid INNER JOIN qbl_schemas s "
                           "ON s.schema_id = t.uid WHERE r.rkeyid = ? ORDER BY t.name, c.name"));
    by.bind(1, o.id);
    while (by.step())
        refs.rows.push_back({QStringLiteral("%1.%2.%3: %4").arg(dbName(), by.text(1), by.text(0), by.text(2))});
    if (refs.rows.isEmpty())
        m_out.addMessage(QStringLiteral("No foreign keys reference table '%1', or you do not have permissions on "
                                        "referencing tables.")
                             .arg(o.name));
    else
        m_out.resultSets << refs;
}

void Executor::spHelpIndex(const ProcCall &c) {
    const ObjInfo o = helpObject(c, "@objname");
    helpIndexes(o);
}

void Executor::spColumns(const ProcCall &c) {
    const QString tableName = c.str(0, "@table_name");
    const QString owner = c.str(1, "@table_owner");
    const QString column = c.str(3, "@column_name");
    ResultSet rs = resultSet({{"TABLE_QUALIFIER", "nvarchar", 256},
                              {"TABLE_OWNER", "nvarchar", 256},
                              {"TABLE_NAME", "nvarchar", 256},
                              {"COLUMN_NAME", "nvarchar", 256},
                              {"DATA_TYPE", "smallint", 2},
                              {"TYPE_NAME", "nvarchar", 256},
                              {"PRECISION", "int", 4},
                              {"LENGTH", "int", 4},
                              {"SCALE", "smallint", 2},
                              {"RADIX", "smallint", 2},
                              {"NULLABLE", "smallint", 2},
                              {"REMARKS", "varchar", 254},
                              {"COLUMN_DEF", "nvarchar", 8000},
                              {"SQL_DATA_TYPE", "smallint", 2},
                              {"SQL_DATETIME_SUB", "smallint", 2},
                              {"CHAR_OCTET_LENGTH", "int", 4},
                              {"ORDINAL_POSITION", "int", 4},
                              {"IS_NULLABLE", "varchar", 254},
                              {"SS_DATA_TYPE", "tinyint", 1}});
    QStringList parts = owner.isEmpty() ? QStringList{tableName} : QStringList{owner, tableName};
    auto o = m_s.resolveObject(parts);
    if (o && (o->xtype == u"U" || o->xtype == u"V" || o->xtype == u"S")) {
        for (const ColInfo &col : cat().columns(o->id)) {
            if (!column.isEmpty() && col.name.compare(column, Qt::CaseInsensitive) != 0)
                continue;
            const TypeDesc &t = col.type;
            const OdbcSize size = odbcSize(t);
            const int code = odbcType(t);
            QString typeName = col.xusertype > 256 ? userTypeName(col.xusertype) : t.name;
            if (col.identity)
                typeName += QStringLiteral(" identity");
            const QVariant def = col.cdefault ? QVariant(cat().text(col.cdefault)) : QVariant();
            auto opt = [](std::optional<int> v) { return v ? QVariant(qint64(*v)) : QVariant(); };
            rs.rows.push_back(
                {dbName(), cat().schemaName(o->uid), o->name, col.name, qint64(code), typeName, qint64(size.precision),
                 qint64(size.length), opt(size.scale), opt(size.radix), qint64(col.nullable ? 1 : 0), QVariant(), def,
                 qint64(t.isDateTime() ? 9 : code), t.isDateTime() ? QVariant(qint64(3)) : QVariant(),
                 t.isChar() || t.isBinary() ? QVariant(qint64(size.length)) : QVariant(), qint64(col.colid),
                 col.nullable ? QStringLiteral("YES") : QStringLiteral("NO"), qint64(t.xtype)});
        }
    }
    m_out.resultSets << rs;
}

void Executor::spSpaceUsed(const ProcCall &c) {
    const QString objname = c.str(0, "@objname");
    if (objname.isEmpty()) {
        const auto entry = m_s.lookupDatabase(dbName());
        const qint64 bytes = entry ? QFileInfo(entry->file).size() : 0;
        ResultSet db = resultSet({{"database_name", "nvarchar", 256},
                                  {"database_size", "varchar", 18},
                                  {"unallocated space", "varchar", 18}});
        db.rows.push_back({dbName(), QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0 + 0.75, 0, 'f', 2),
                           QStringLiteral("%1 MB").arg(0.0, 0, 'f', 2)});
        ResultSet use = resultSet({{"reserved", "varchar", 18},
                                   {"data", "varchar", 18},
                                   {"index_size", "varchar", 18},
                                   {"unused", "varchar", 18}});
        use.rows.push_back({kb(bytes), kb(bytes), QStringLiteral("0 KB"), QStringLiteral("0 KB")});
        m_out.resultSets << db << use;
        return;
    }
    const ObjInfo o = helpObject(c, "@objname");
    if (o.xtype != u"U")
        fail(15235, QStringLiteral("Views do not have space allocated."), c.tok);
    Stmt count(m_s.db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteId(sqliteObjectName(o.id))));
    const qint64 rows = count.step() ? count.i64(0) : 0;
    // the table's pages where SQLite can count them, else one page
    qint64 bytes = 8192;
    Stmt pages(m_s.db(), QStringLiteral("SELECT COALESCE(SUM(pgsize), 0) FROM dbstat WHERE name = ?"));
    if (pages.ok()) {
        pages.bind(1, sqliteObjectName(o.id));
        if (pages.step() && pages.i64(0) > 0)
            bytes = pages.i64(0);
    }
    ResultSet rs = resultSet({{"name", "nvarchar", 256},
                              {"rows", "char", 11},
                              {"reserved", "varchar", 18},
                              {"data", "varchar", 18},
                              {"index_size", "varchar", 18},
                              {"unused", "varchar", 18}});
    rs.rows.push_back({o.name, QString::number(rows).leftJustified(11), kb(bytes + 8192), kb(bytes),
                       QStringLiteral("8 KB"), QStringLiteral("0 KB")});
    m_out.resultSets << rs;
}

} // namespace qbl::engine
