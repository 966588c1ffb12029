#pragma once
// SET TEXTSIZE on the TDS test endpoint, as SQL Server keeps it per connection: a text, ntext,
// image or (max) value in a result goes out cut to TEXTSIZE bytes, 4,096 for a connection that
// never sets it (the server's default; the server's own drivers set the largest on connecting).
// The embedded provider, which stands for such a driver, is not cut. Test code only.

#include "engine/Engine.h"

namespace qbltest::tds {

class TextSizeSession : public qbl::engine::Session {
public:
    explicit TextSizeSession(qbl::engine::Session &inner) : m_inner(inner) {}

    bool execute(const QString &batch, qbl::engine::ExecResult &out, qbl::engine::Error &err) override;
    bool execute(const QString &batch, QVector<qbl::engine::Parameter> &params, qbl::engine::ExecResult &out,
                 qbl::engine::Error &err) override;
    bool callProcedure(const QString &name, QVector<qbl::engine::Parameter> &params, qbl::engine::ExecResult &out,
                       qbl::engine::Error &err) override;
    QString currentDatabase() const override { return m_inner.currentDatabase(); }
    void setCommandTimeout(int seconds) override { m_inner.setCommandTimeout(seconds); }
    void setCancelled(bool cancelled) override { m_inner.setCancelled(cancelled); }

    qint64 textSize() const { return m_textSize; }

private:
    // Takes up a SET TEXTSIZE of the batch (0 sets the default again).
    void noteTextSize(const QString &batch);
    // Cuts the long values of every result to the text size.
    void cut(qbl::engine::ExecResult &out) const;

    qbl::engine::Session &m_inner;
    qint64 m_textSize = 4096;
};

} // namespace qbltest::tds
