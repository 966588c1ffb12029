#pragma once
// Facts about the machine and the signed-in user. Only TempPath is used by the program.

#include <QString>

class COSInfo {
public:
    QString TempPath() const; // the temporary folder, ending in "/"
    QString ComputerName() const;
    QString UserName() const;
    QString GUID() const; // a new GUID, fields without leading zeros (see GuidText)
    QString Language() const;
    qint32 DisplayColors() const;
    bool LargeFonts() const;
    QString OSAdditional() const;
    qint32 OSBuild() const;
    qint32 OSMajorVersion() const;
    qint32 OSMinorVersion() const;
    QString TempFile(const QString &strPrefix) const; // a name in the temporary folder; no file made
    void GetWorkArea(qint16 &intLeft, qint16 &intTop, qint16 &intWidth, qint16 &intHeight) const;

    // The GUID text of 16 bytes (first field 4 bytes, two of 2, then 8), each field and byte in
    // upper-case hexadecimal without leading zeros.
    static QString GuidText(const unsigned char bytes[16]);
};
