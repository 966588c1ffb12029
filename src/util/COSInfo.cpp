/*
 * Mostly passes machine and user facts through from the platform helpers; the methods share no
 * state and may be called in any order. The work done here is formatting: the trailing slash of
 * the temporary folder, the GUID text, a colour count from the screen depth and a build number
 * from the kernel version.
 */
#include "util/COSInfo.h"

#include "platform/DesktopServices.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QSysInfo>
#include <QUuid>

#include <cmath>

QString COSInfo::TempPath() const {
    QString path = QDir::tempPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString COSInfo::ComputerName() const { return SysComputerName(); }

QString COSInfo::UserName() const { return SysUserName(); }

QString COSInfo::GuidText(const unsigned char b[16]) {
    const quint32 d1 = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    const quint32 d2 = (quint32(b[4]) << 8) | quint32(b[5]);
    const quint32 d3 = (quint32(b[6]) << 8) | quint32(b[7]);
    // QString::number drops leading zeros, so the text has no fixed length. Byte 0x0A adds "A",
    // while 0xAB adds "AB".
    QString s = QStringLiteral("{") + QString::number(d1, 16) + QLatin1Char('-') + QString::number(d2, 16) +
                QLatin1Char('-') + QString::number(d3, 16) + QLatin1Char('-');
    for (int i = 8; i < 16; ++i)
        s += QString::number(b[i], 16);
    return (s + QLatin1Char('}')).toUpper();
}

QString COSInfo::GUID() const {
    // toRfc4122 gives the 16 bytes in the big-endian field order that GuidText reads.
    const QByteArray raw = QUuid::createUuid().toRfc4122();
    return GuidText(reinterpret_cast<const unsigned char *>(raw.constData()));
}

QString COSInfo::Language() const { return SysLanguageName(); }

qint32 COSInfo::DisplayColors() const {
    const int depth = DesktopScreen().depth;
    // A depth of 32 or more gives -1 rather than a count, because 2^32 would not fit in qint32. A
    // depth of 16 gives 65536.
    if (depth >= 32)
        return -1;
    return qint32(std::lround(std::pow(2.0, depth)));
}

bool COSInfo::LargeFonts() const {
    // Only exactly 120 dpi counts; 96 and 144 both give false.
    return DesktopScreen().dpiX == 120;
}

QString COSInfo::OSAdditional() const { return SysOsName(); }

qint32 COSInfo::OSBuild() const {
    const QStringList parts = SysKernelVersion().split(QLatin1Char('.'));
    // The third dot-separated part is cut at "-": "5.15.153-generic" gives 153. A version with
    // fewer than three parts gives 0, and the result is masked to 15 bits.
    return parts.size() > 2 ? qint32(parts[2].section(QLatin1Char('-'), 0, 0).toInt() & 0x7FFF) : 0;
}

qint32 COSInfo::OSMajorVersion() const { return SysOsMajorVersion(); }

qint32 COSInfo::OSMinorVersion() const { return SysOsMinorVersion(); }

QString COSInfo::TempFile(const QString &strPrefix) const {
    // Only the first three characters of the prefix are used, followed by "1.tmp". So "Quorbel"
    // always gives "<temp>/Quo1.tmp".
    return TempPath() + strPrefix.left(3) + QStringLiteral("1.tmp");
}

void COSInfo::GetWorkArea(qint16 &intLeft, qint16 &intTop, qint16 &intWidth, qint16 &intHeight) const {
    const QRect r = DesktopScreen().workArea;
    intLeft = qint16(r.left());
    intTop = qint16(r.top());
    intWidth = qint16(r.width());
    intHeight = qint16(r.height());
}
