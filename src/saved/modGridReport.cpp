#include "saved/modGridReport.h"

#include "controls/ReportControl.h"
#include "util/modStrings.h"

#include <QFont>
#include <QHeaderView>

void GridRep_SetUpReport(ReportControl *report, int n, const QVector<QString> &captions, const QVector<int> &widths,
                         const QVector<bool> &switches, const QVector<int> &alignments, const QVector<int> &listKinds,
                         int fontSize) {
    Q_UNUSED(switches);
    Q_UNUSED(listKinds);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(fontSize);
    font.setBold(false);
    font.setItalic(false);
    report->setFont(font);
    report->horizontalHeader()->setFont(font);
    report->RemoveAllColumns();
    for (int i = 0; i < n; ++i) {
        report->AddColumn(captions.at(i), widths.at(i), true);
        report->SetColumnAlignment(i, alignments.at(i));
    }
}

QString GridRep_GetCellText(const ReportControl *report, int row, int col) {
    if (!report || report->RecordCount() == 0)
        return QString();
    if (row < 0 || row >= report->RecordCount() || col < 0 || col >= report->ColumnCount())
        return QString();
    return TrimBlanks(report->ItemText(row, col));
}
