#include "schemacompare/modSortTypeArrays.h"

#include "schemacompare/modIgnoreWhiteSpaces.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"

#include <algorithm>
#include <numeric>
#include <utility>

void SwapCompLines(tCompLine &a, tCompLine &b) { std::swap(a, b); }

void SortArray_CompLine(tCompLines &lines, bool ascending, bool ignoreCase) {
    try {
        // Keys computed once per line; order by (key, exact text).
        QVector<QString> keys;
        keys.reserve(lines.size());
        for (const tCompLine &l : lines)
            keys.push_back(ignoreCase ? LocaleLower(l.strText) : l.strText);
        QVector<int> order(lines.size());
        std::iota(order.begin(), order.end(), 0);
        auto less = [&](int a, int b) {
            const int k = QString::compare(keys[a], keys[b], Qt::CaseSensitive);
            if (k != 0)
                return k < 0;
            return QString::compare(lines[a].strText, lines[b].strText, Qt::CaseSensitive) < 0;
        };
        if (ascending)
            std::stable_sort(order.begin(), order.end(), less);
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
        tCompLines sorted;
        sorted.reserve(lines.size());
        for (int i : order)
            sorted.push_back(std::move(lines[i]));
        lines = std::move(sorted);
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modSortTypeArrays"), QStringLiteral("SortArray_CompLine"));
    }
}
