#include "controls/ReportControl.h"

#include "platform/AppError.h"

#include <QAbstractTableModel>
#include <QHeaderView>

#include <algorithm>
#include <functional>

// The view's side of the list: reads the control's storage and knows the number of records the
// control has shown so far.
class ReportControlModel : public QAbstractTableModel {
public:
    explicit ReportControlModel(ReportControl *list) : QAbstractTableModel(list), m_list(list) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_list->m_shownRecords;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_list->ColumnCount();
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= m_list->RecordCount() || index.column() >= m_list->ColumnCount())
            return {};
        const auto &cell = m_list->m_records[size_t(index.row())][size_t(index.column())];
        switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case Qt::BackgroundRole:
            return cell.back ? QVariant(QColor::fromRgb(cell.back)) : QVariant();
        case Qt::TextAlignmentRole:
            return m_list->ColumnAlignment(index.column()) == 1 ? int(Qt::AlignCenter)
                                                                : int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_list->ColumnCount())
            return m_list->m_columns[size_t(section)].caption;
        return {};
    }
    void reset(const std::function<void()> &change) {
        beginResetModel();
        change();
        endResetModel();
    }
    void appendShown(int upTo) {
        if (upTo <= m_list->m_shownRecords)
            return;
        beginInsertRows(QModelIndex(), m_list->m_shownRecords, upTo - 1);
        m_list->m_shownRecords = upTo;
        endInsertRows();
    }

private:
    ReportControl *m_list;
};

ReportControl::ReportControl(QWidget *parent) : QTableView(parent), m_model(new ReportControlModel(this)) {
    setModel(m_model);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

ReportControl::~ReportControl() = default;

void ReportControl::checkCell(int row, int col) const {
    if (row < 0 || row >= RecordCount() || col < 0 || col >= ColumnCount())
        throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

void ReportControl::RemoveAllColumns() {
    m_model->reset([this] {
        m_columns.clear();
        m_records.clear();
        m_shownRecords = 0;
    });
}

void ReportControl::AddColumn(const QString &caption, int widthPx, bool resizable) {
    m_model->reset([&] {
        m_columns.push_back({caption, widthPx, 0, resizable});
        m_records.clear();
        m_shownRecords = 0;
    });
    const int col = ColumnCount() - 1;
    // The width is given for the fonts of another system: a caption never shows cut.
    setColumnWidth(col, std::max(widthPx, horizontalHeader()->sectionSizeHint(col)));
    horizontalHeader()->setSectionResizeMode(col, resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

QString ReportControl::ColumnCaption(int col) const { return m_columns.at(size_t(col)).caption; }
int ReportControl::ColumnWidth(int col) const { return m_columns.at(size_t(col)).widthPx; }
int ReportControl::ColumnAlignment(int col) const { return m_columns.at(size_t(col)).alignment; }
bool ReportControl::ColumnResizable(int col) const { return m_columns.at(size_t(col)).resizable; }
void ReportControl::SetColumnAlignment(int col, int alignment) { m_columns.at(size_t(col)).alignment = alignment; }

void ReportControl::RemoveAllRecords() {
    m_model->reset([this] {
        m_records.clear();
        m_shownRecords = 0;
    });
}

int ReportControl::AddRecord() {
    m_records.emplace_back(size_t(ColumnCount()));
    return RecordCount() - 1;
}

QString ReportControl::ItemText(int row, int col) const {
    checkCell(row, col);
    return m_records[size_t(row)][size_t(col)].text;
}

void ReportControl::SetItemText(int row, int col, const QString &text) {
    checkCell(row, col);
    m_records[size_t(row)][size_t(col)].text = text;
    if (row < m_shownRecords)
        emit m_model->dataChanged(m_model->index(row, col), m_model->index(row, col));
}

QColor ReportControl::ItemBackColor(int row, int col) const {
    checkCell(row, col);
    const QRgb back = m_records[size_t(row)][size_t(col)].back;
    return back ? QColor::fromRgb(back) : QColor();
}

void ReportControl::SetItemBackColor(int row, int col, const QColor &color) {
    checkCell(row, col);
    m_records[size_t(row)][size_t(col)].back = color.isValid() ? (color.rgb() | 0xFF000000u) : 0;
}

void ReportControl::Populate() {
    m_model->appendShown(RecordCount());
    viewport()->update();
}

