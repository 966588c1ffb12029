// A test's SQL Server reached over TDS (see TdsServer.h).

#include "support/tds/TdsServer.h"

#include <QFileInfo>

namespace qbltest::tds {

bool FreeTdsInstalled() {
    return QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so")) ||
           QFileInfo::exists(QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so")) ||
           !qEnvironmentVariableIsEmpty("QBL_ODBC_DRIVER");
}

QString LoadMarkerLibrary() { return QStringLiteral(QBL_LOAD_MARKER_LIBRARY); }

TdsServer::TdsServer(const QString &instance, qbl::engine::VersionMode mode, bool loginEncryption)
    : m_engine(instance, mode) {
    EndpointOptions options;
    options.instance = instance;
    options.requireLoginEncryption = loginEncryption;
    m_endpoint = std::make_unique<Endpoint>(options);
}

TdsServer::~TdsServer() { m_endpoint->stop(); }

bool TdsServer::start() {
    QString pw = password();
    pw.replace(QLatin1String("'"), QLatin1String("''"));
    if (!m_engine.load(QStringLiteral("EXEC sp_addlogin '%1', '%2'").arg(login(), pw)))
        return false;
    return m_endpoint->start();
}

QString TdsServer::connectionString(const QString &database, const QString &pw) const {
    auto quote = [](const QString &v) {
        QString q = v;
        q.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    };
    QString s = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=") + serverName() +
                QLatin1Char(';');
    if (!database.isEmpty())
        s += QStringLiteral("Initial Catalog=") + quote(database) + QLatin1Char(';');
    s += QStringLiteral("User ID=") + quote(login()) + QStringLiteral(";Password=") +
         quote(pw.isNull() ? password() : pw);
    return s;
}

} // namespace qbltest::tds
