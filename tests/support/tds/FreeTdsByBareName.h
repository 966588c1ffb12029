#pragma once
// FreeTDS's ODBC driver registered as Debian's own odbcinst.ini registers it, by the bare library
// name ("[FreeTDS] Driver=libtdsodbc.so", found in the driver manager's folder of drivers), in a
// private odbcinst.ini. The driver manager reads ODBCSYSINI once, at its first use in a program,
// so a test program that includes this header has the registration set up when it starts; an
// object of FreeTdsByBareName makes that name the program's default driver (QBL_ODBC_DRIVER)
// for its life, and says whether the driver manager reads the registration.
//
//   qbltest::tds::FreeTdsByBareName bare;
//   ASSERT_TRUE(bare.isValid());

#include "ado/ConnectionString.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace qbltest::tds {

// Writes the private odbcinst.ini (once) and points the driver manager at it; its folder, "" when
// it could not be written.
inline QString RegisterFreeTdsByBareName() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qbl-freetds-bare-XXXXXX"));
    static const bool written = [] {
        QFile ini(folder.filePath(QStringLiteral("odbcinst.ini")));
        if (!folder.isValid() || !ini.open(QIODevice::WriteOnly) ||
            ini.write("[FreeTDS]\nDescription=TDS driver (Sybase/MS SQL)\nDriver=libtdsodbc.so\n") < 0)
            return false;
        ini.close();
        qputenv("ODBCSYSINI", folder.path().toUtf8());
        qputenv("ODBCINSTINI", "odbcinst.ini");
        return true;
    }();
    return written ? folder.path() : QString();
}

inline const QString kFreeTdsByBareNameFolder = RegisterFreeTdsByBareName();

class FreeTdsByBareName {
public:
    FreeTdsByBareName() {
        if (qEnvironmentVariableIsSet("QBL_ODBC_DRIVER"))
            m_previous = qgetenv("QBL_ODBC_DRIVER");
        qputenv("QBL_ODBC_DRIVER", driverName().toUtf8());
    }
    ~FreeTdsByBareName() {
        if (m_previous)
            qputenv("QBL_ODBC_DRIVER", *m_previous);
        else
            qunsetenv("QBL_ODBC_DRIVER");
    }
    FreeTdsByBareName(const FreeTdsByBareName &) = delete;
    FreeTdsByBareName &operator=(const FreeTdsByBareName &) = delete;

    // Whether the driver manager finds the driver's name registered by the bare file name.
    bool isValid() const {
        return !kFreeTdsByBareNameFolder.isEmpty() &&
               ado::OdbcDriverLibrary(driverName()) == QLatin1String("libtdsodbc.so");
    }
    static QString driverName() { return QStringLiteral("FreeTDS"); }

private:
    std::optional<QByteArray> m_previous;
};

} // namespace qbltest::tds
