#include "saved/RowSource.h"

#include "ado/Recordset.h"
#include "db/mdlData.h"

namespace {

class RecordsetRowSource : public RowSource {
public:
    explicit RecordsetRowSource(ado::Recordset rs) : m_rs(std::move(rs)), m_fields(m_rs.GetFields()) {}
    int FieldCount() const override { return m_fields.Count(); }
    QString FieldName(int field) const override { return m_fields.Item(field).Name(); }
    bool Next() override {
        if (m_started)
            m_rs.MoveNext();
        else if (!m_rs.Bof() || !m_rs.Eof())
            m_rs.MoveFirst();
        m_started = true;
        return !m_rs.Eof();
    }
    QString FieldText(int field) const override { return ValueDisplayText(m_fields.Item(field).Value()); }

private:
    ado::Recordset m_rs;
    ado::FieldList m_fields;
    bool m_started = false;
};

} // namespace

QString ValueDisplayText(const QVariant &value) {
    return ado::IsNull(value) ? QStringLiteral("Null") : ado::ValueText(value);
}

std::unique_ptr<RowSource> OpenRowSource(tServer &server, const QString &database, const QString &sql) {
    ado::Recordset rs;
    if (ExecAdoCmdRS(server, ado::adCmdText, sql, rs, database) == -1 || rs.IsNothing() ||
        rs.State() != ado::adStateOpen)
        return nullptr;
    return std::make_unique<RecordsetRowSource>(std::move(rs));
}
