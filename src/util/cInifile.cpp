#include "util/cInifile.h"

#include "platform/AppError.h"
#include "platform/PrivateProfile.h"
#include "util/modNumbers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
void splitList(const QString &list, QStringList &out, qint32 &count) {
    out.clear();
    count = 0;
    qsizetype start = 0;
    for (qsizetype nul = list.indexOf(QChar(0)); nul >= 0; nul = list.indexOf(QChar(0), start)) {
        const QString piece = list.mid(start, nul - start);
        if (!piece.isEmpty()) {
            if (out.isEmpty())
                out << QString(); // element 0 is unused
            out << piece;
            ++count;
        }
        start = nul + 1;
    }
}

// A window's place along one axis of the screen.
struct Span {
    qint32 start;
    qint32 length;
};

// The span moved (and, when still too long, shortened) to lie within the screen's extent, keeping
// the margin at both ends.
Span FitOnScreen(Span span, qint32 extent, qint32 margin) {
    if (span.start < margin)
        span.start = margin;
    if (span.start + span.length > extent - margin) {
        span.start = extent - margin - span.length;
        if (span.start < margin)
            span.start = margin;
        if (span.start + span.length > extent - margin)
            span.length = extent - span.start - margin;
    }
    return span;
}
} // namespace

QString cInifile::Value() const {
    QString out;
    GetPrivateProfileString(m_sSection, m_sKey, m_sDefault, out, 255, m_sPath);
    return out;
}

void cInifile::setValue(const QString &sValue) {
    QString v = sValue;
    v.remove(QChar(0));
    m_lLastReturnCode = WritePrivateProfileString(m_sSection, m_sKey, v, m_sPath) ? 1 : 0;
}

void cInifile::DeleteKey() {
    m_lLastReturnCode = WritePrivateProfileString(m_sSection, m_sKey, std::nullopt, m_sPath) ? 1 : 0;
}

void cInifile::DeleteSection() {
    m_lLastReturnCode = WritePrivateProfileString(m_sSection, std::nullopt, std::nullopt, m_sPath) ? 1 : 0;
}

QString cInifile::INISection() const {
    QString out;
    GetPrivateProfileString(m_sSection, std::nullopt, m_sDefault, out, 8192, m_sPath);
    return out;
}

void cInifile::setINISection(const QString &sSection) {
    QString text = sSection;
    text.replace(QLatin1String("\r\n"), QString(QChar(0))).replace(QLatin1Char('\n'), QChar(0));
    bool ok = WritePrivateProfileString(m_sSection, std::nullopt, std::nullopt, m_sPath);
    const QStringList entries = text.split(QChar(0), Qt::SkipEmptyParts);
    for (const QString &e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        ok = WritePrivateProfileString(m_sSection, e.left(eq), e.mid(eq + 1), m_sPath) && ok;
    }
    m_lLastReturnCode = ok ? 1 : 0;
}

QString cInifile::Sections() const {
    QString out;
    GetPrivateProfileString(std::nullopt, std::nullopt, m_sDefault, out, 8192, m_sPath);
    return out;
}

void cInifile::EnumerateCurrentSection(QStringList &sKey, qint32 &iCount) const {
    splitList(INISection(), sKey, iCount);
}

void cInifile::EnumerateAllSections(QStringList &sSections, qint32 &iCount) const {
    splitList(Sections(), sSections, iCount);
}

void cInifile::SaveFormPosition(QWidget *frmThis) {
    const QString savedKey = m_sKey;
    if (!frmThis) {
        m_lLastReturnCode = 0;
        return;
    }
    if (!frmThis->isMinimized()) {
        const bool maximised = frmThis->isMaximized();
        m_sKey = QStringLiteral("Maximised");
        setValue(maximised ? QStringLiteral("1") : QStringLiteral("0"));
        if (!maximised) {
            const QPoint pos = frmThis->pos();
            const QSize size = frmThis->size();
            const std::pair<const char *, int> items[] = {
                {"Left", pos.x()}, {"Top", pos.y()}, {"Width", size.width()}, {"Height", size.height()}};
            for (const auto &[name, value] : items) {
                m_sKey = QLatin1String(name);
                setValue(QString::number(value));
            }
        }
    }
    m_sKey = savedKey;
}

void cInifile::LoadFormPosition(QWidget *frmThis, qint32 lMinWidth, qint32 lMinHeight) {
    const QString savedKey = m_sKey;
    const QString savedDefault = m_sDefault;
    if (!frmThis) {
        m_lLastReturnCode = 0;
        return;
    }
    m_sDefault = QStringLiteral("FAIL");
    auto read = [&](const char *name, qint32 fallback) {
        m_sKey = QLatin1String(name);
        return CLngDefault(Value(), fallback);
    };
    const qint32 left = read("Left", frmThis->x());
    const qint32 top = read("Top", frmThis->y());
    qint32 width = read("Width", frmThis->width());
    qint32 height = read("Height", frmThis->height());
    if (width < lMinWidth)
        width = lMinWidth;
    if (height < lMinHeight)
        height = lMinHeight;

    QScreen *screen = frmThis->screen() ? frmThis->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const qint32 margin = 4;
    const Span across = FitOnScreen({left, width}, area.width(), margin);
    const Span down = FitOnScreen({top, height}, area.height(), margin);
    if (across.length >= lMinWidth && down.length >= lMinHeight) {
        frmThis->move(across.start, down.start);
        frmThis->resize(across.length, down.length);
    }
    if (read("Maximised", 0) != 0)
        frmThis->showMaximized();
    m_sKey = savedKey;
    m_sDefault = savedDefault;
}

qint32 cInifile::CLngDefault(const QString &sString, qint32 lDefault) {
    try {
        const std::optional<qint32> v = StrictLong(sString);
        return v ? *v : lDefault;
    } catch (const AppError &) {
        return lDefault;
    }
}
