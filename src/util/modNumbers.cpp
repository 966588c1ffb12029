#include "util/modNumbers.h"

#include "platform/AppError.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {
QString trimBlanks(const QString &s) {
    int a = 0, b = int(s.size());
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}
} // namespace

double ValNumber(const QString &sText) {
    int i = 0;
    const int n = int(sText.size());
    while (i < n && (sText[i] == QLatin1Char(' ') || sText[i] == QLatin1Char('\t')))
        ++i;
    QString num;
    if (i < n && (sText[i] == QLatin1Char('-') || sText[i] == QLatin1Char('+')))
        num += sText[i++];
    bool digits = false;
    while (i < n && sText[i] >= QLatin1Char('0') && sText[i] <= QLatin1Char('9')) {
        num += sText[i++];
        digits = true;
    }
    if (i < n && sText[i] == QLatin1Char('.')) {
        num += sText[i++];
        while (i < n && sText[i] >= QLatin1Char('0') && sText[i] <= QLatin1Char('9')) {
            num += sText[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok ? v : 0.0;
}

std::optional<double> ParseStrictNumber(const QString &sText) {
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = trimBlanks(sText);
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale-free
    if (!ok && !std::isinf(v))
        return std::nullopt;
    return v;
}

std::optional<double> ParseLocaleNumber(const QString &sText) {
    const QString t = trimBlanks(sText);
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

qint32 RoundToLong(double dValue) {
    if (!std::isfinite(dValue))
        RaiseOverflow();
    const double r = std::nearbyint(dValue); // the default rounding mode: half to even
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        RaiseOverflow();
    return qint32(r);
}

qint32 ValLong(const QString &sText) { return RoundToLong(ValNumber(sText)); }

std::optional<qint32> StrictLong(const QString &sText) {
    const std::optional<double> v = ParseStrictNumber(sText);
    if (!v)
        return std::nullopt;
    return RoundToLong(*v);
}
