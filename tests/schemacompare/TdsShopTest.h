#pragma once
// The fixture of the comparisons over the SQL Server path (ODBC, FreeTDS, the TDS endpoint): the
// demo databases Shop and ShopNext on a started endpoint, both server entries that reach them
// (taken as version 9.00.3042.00), and the comparison options the runs share. Skips without
// FreeTDS. Every global is given back after the test.

#include "state/Globals.h"
#include "support/Harness.h"
#include "support/SavedGlobals.h"
#include "support/tds/TdsServerEntries.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sctest {

class TdsShopTest : public qbltest::GlobalsTest {
protected:
    explicit TdsShopTest(const QString &instance) : srv(instance) {}

    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        std::string why;
        const std::optional<qbltest::tds::ServerEntries> entries = qbltest::tds::StartDemo(srv, &why);
        ASSERT_TRUE(entries) << why;
        embedded = entries->embedded;
        odbc = entries->odbc;
        gblnIgnoreSysObjects = true;
        gblnSchemaSupport = true;
        gblnIgnoreWhitespace = true;
        gblnIgnoreColSeq = false;
        gblnIgnoreIndexes = false;
        gblnAnalyzeConstraints = true;
        gstrIgnoredColsStructIni = QDir(qbltest::TestHome()).filePath(QStringLiteral("ignore_struct.ini"));
    }

    qbltest::tds::TdsServer srv;
    tServer embedded, odbc;
};

} // namespace sctest
