#include "util/modArrays.h"

#include <utility>

bool AreDuplicatesInArr_TwoStr(const QVector<tDbObject> &records, int count) {
    const int n = qMin(count, int(records.size()));
    for (int i = 0; i + 1 < n; ++i)
        if (records[i + 1].strName == records[i].strName)
            return true;
    return false;
}

void ShellSortArray_TwoStr_ByLongEl(QVector<tDbObject> &records, bool descending) {
    const int n = int(records.size());
    auto outOfOrder = [descending](const tDbObject &a, const tDbObject &b) {
        return descending ? a.lngCount < b.lngCount : a.lngCount > b.lngCount;
    };
    for (int gap = n / 2; gap >= 1; gap /= 2) {
        // Gapped insertion sort: each record sinks back until its predecessor is in order.
        for (int i = gap; i < n; ++i) {
            for (int j = i - gap; j >= 0 && outOfOrder(records[j], records[j + gap]); j -= gap)
                std::swap(records[j], records[j + gap]);
        }
    }
}

int GetElIndexInArr_TwoStr(const QVector<tDbObject> &records, int count, const QString &name) {
    const int n = qMin(count, int(records.size()));
    for (int i = 0; i < n; ++i)
        if (records[i].strName == name)
            return i;
    return -1;
}
