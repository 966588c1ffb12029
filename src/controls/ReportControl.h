#pragma once
// The report list of the data analyser: a table of columns (caption, width in pixels, alignment,
// resizable) and records, each record one text and one optional back colour per column. Cells
// are plain values in one vector per record (no widget or item object per cell), so the list
// stays small however many records it holds. The window that shows it lays it out for printing.
//
// Rows and columns count from 0. Reading a cell outside the list raises AppError 9
// ("Subscript out of range").

#include <QColor>
#include <QString>
#include <QTableView>

#include <vector>

class ReportControlModel;

class ReportControl : public QTableView {
    Q_OBJECT
public:
    explicit ReportControl(QWidget *parent = nullptr);
    ~ReportControl() override;

    // Columns. Adding or removing columns empties the records.
    int ColumnCount() const { return int(m_columns.size()); }
    void RemoveAllColumns();
    // Appends a column: caption, width in pixels, resizable by the user.
    void AddColumn(const QString &caption, int widthPx, bool resizable);
    QString ColumnCaption(int col) const;
    int ColumnWidth(int col) const;
    // 0 left, 1 centred.
    int ColumnAlignment(int col) const;
    void SetColumnAlignment(int col, int alignment);
    bool ColumnResizable(int col) const;

    // Records.
    int RecordCount() const { return int(m_records.size()); }
    void RemoveAllRecords();
    // Appends an empty record and returns its index.
    int AddRecord();
    QString ItemText(int row, int col) const;
    void SetItemText(int row, int col, const QString &text);
    // The item's own back colour; invalid when it keeps the list's background.
    QColor ItemBackColor(int row, int col) const;
    void SetItemBackColor(int row, int col, const QColor &color);

    // Shows the records added since the last call at once.
    void Populate();


private:
    friend class ReportControlModel;
    struct Column {
        QString caption;
        int widthPx = 100;
        int alignment = 0;
        bool resizable = true;
    };
    struct Cell {
        QString text;
        QRgb back = 0; // 0: the list's background
    };
    void checkCell(int row, int col) const;

    ReportControlModel *m_model;
    std::vector<Column> m_columns;
    std::vector<std::vector<Cell>> m_records;
    int m_shownRecords = 0;
};
