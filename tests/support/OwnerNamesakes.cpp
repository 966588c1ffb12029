#include "support/OwnerNamesakes.h"

namespace qbltest {

namespace {

bool Is2000(const EngineFixture &fx) { return fx.mode() == qbl::engine::VersionMode::Sql2000; }

} // namespace

bool LoadOwnerNamesakes(EngineFixture &fx) {
    if (!fx.load(QStringLiteral("CREATE DATABASE Src\nGO\nCREATE DATABASE Tgt\nGO\n") +
                 (Is2000(fx) ? QStringLiteral("EXEC sp_addlogin N'l'\n") : QString())))
        return false;
    for (const QString &db : {QStringLiteral("Src"), QStringLiteral("Tgt")}) {
        const QString owner = Is2000(fx) ? QStringLiteral("EXEC sp_adduser N'l', N'own'\nGO\n")
                                         : QStringLiteral("CREATE SCHEMA own\nGO\n");
        if (!fx.load(owner +
                         QStringLiteral("CREATE TABLE dbo.T (id int NOT NULL, v varchar(20) NOT NULL)\nGO\n"
                                        "INSERT INTO dbo.T VALUES (1, 'dbo-row')\nGO\n"
                                        "CREATE TABLE own.T (id int NOT NULL, v varchar(20) NOT NULL)\nGO\n"
                                        "INSERT INTO own.T VALUES (1, 'same')\n"
                                        "INSERT INTO own.T VALUES (2, '") +
                         db + QStringLiteral("-row')\n"),
                     db))
            return false;
    }
    return true;
}

int NamesakeId(EngineFixture &fx, const QString &database, const QString &owner) {
    const QString ownerId =
        (Is2000(fx) ? QStringLiteral("USER_ID('") : QStringLiteral("SCHEMA_ID('")) + owner + QStringLiteral("')");
    const auto rs =
        fx.query(database, QStringLiteral("SELECT id FROM sysobjects WHERE name = 'T' AND uid = ") + ownerId);
    return rs.rows.isEmpty() ? 0 : rs.rows.first().value(0).toInt();
}

} // namespace qbltest
