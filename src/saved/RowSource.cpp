#include "saved/RowSource.h"

#include "ado/AdoError.h"
#include "ado/ForwardCursor.h"
#include "db/Gateway.h"
#include "platform/MsgBox.h"

#include <QCoreApplication>

namespace {

// Reads the rows one at a time from a forward-only cursor, so that a table of any size is walked
// in flat memory.
class CursorRowSource : public RowSource {
public:
    explicit CursorRowSource(ado::ForwardCursor cursor) : m_cursor(std::move(cursor)) {}
    int FieldCount() const override { return m_cursor.FieldCount(); }
    QString FieldName(int field) const override { return m_cursor.Columns().at(field).name; }
    bool Next() override { return m_cursor.MoveNext(); }
    QString FieldText(int field) const override { return ValueDisplayText(m_cursor.Value(field)); }
    ado::ValueTextView FieldTextView(int field) const override {
        ado::ValueTextView view = m_cursor.TextAt(field);
        if (view.null) {
            view.null = false;
            view.utf8 = QByteArrayView("Null");
        }
        return view;
    }

private:
    ado::ForwardCursor m_cursor;
};

// The data-access layer's message for a failed command (shown unless gblnNoErrMsg is set).
void ShowCommandFailed(const ado::Error &e, const QString &sql) {
    if (gblnNoErrMsg)
        return;
    MsgBox(QStringLiteral("Server connection failed.\n\nRun time error: ") + QString::number(e.number) +
               QLatin1Char('\n') + e.description + QStringLiteral("\n\nCommand failed: \n\n") + sql,
           vbExclamation);
    QCoreApplication::processEvents();
}

} // namespace

ado::ValueTextView RowSource::FieldTextView(int field) const {
    ado::ValueTextView view;
    view.isString = true;
    view.string = FieldText(field);
    return view;
}

QString ValueDisplayText(const QVariant &value) {
    return ado::IsNull(value) ? QStringLiteral("Null") : ado::ValueText(value);
}

std::unique_ptr<RowSource> OpenRowSource(tServer &server, const QString &database, const QString &sql) {
    ado::Connection connection;
    if (!ADO_Connection_Open(connection, server, database))
        return nullptr;
    ado::ForwardCursor cursor;
    try {
        cursor.Open(sql, connection);
    } catch (const ado::Error &e) {
        ShowCommandFailed(e, sql);
        return nullptr;
    }
    if (!cursor.IsOpen())
        return nullptr;
    return std::make_unique<CursorRowSource>(std::move(cursor));
}
