#pragma once
// The multi-column list of the panels and column pickers: rows of cells, a check box per row,
// a current row and a set of selected rows, a tag text and the events the program relies on.
//
// Rows and columns count from 0. "The selected index" is the current row when it is selected,
// otherwise the first selected row, -1 when no row is selected. Item texts carry no trailing
// separator. SelectChange is raised when the user moves the selection and also when the program
// selects a row (SetSelectedIndex, SetSelected(row, true)); ItemCheck whenever a row's check
// state changes, by the user or by the program.

#include <QString>
#include <QTreeWidget>

class PvListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit PvListBox(QWidget *parent = nullptr);

    // Rows and columns.
    void Clear();     // every row and every column
    void ClearRows(); // every row, columns kept
    int AddColumn(const QString &caption = QString(), int widthPixels = -1);
    int ColumnCount() const { return columnCount(); }
    void SetColumnWidth(int column, int widthPixels);
    int AddItem(const QString &text); // a new last row; returns its index
    void RemoveItem(int row);
    int Count() const;                           // number of rows
    QString CellText(int row, int column) const; // "" outside the list
    void SetCellText(int row, int column, const QString &text);
    QString ItemText(int row) const { return CellText(row, 0); }

    // Selection.
    int SelectedIndex() const;
    void SetSelectedIndex(int row); // makes row the only selected and current row
    int SelectedCount() const;
    bool IsSelected(int row) const;
    // Adds the row to the selection or takes it out; in a single-selection list selecting a
    // row replaces the selection and makes it the current row.
    void SetSelected(int row, bool selected);
    QString Text() const; // column 0 of the selected row, "" when none

    // Check boxes.
    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return m_checkBoxes; }
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);

    // Presentation.
    void SetRedraw(bool on);
    bool Redraw() const { return m_redraw; }
    void EnsureVisible(int row);
    int WidthTwips() const { return width() * 15; }

    // The tag text (dynamic property "Tag"); "OFF" while the program fills the list.
    QString Tag() const;
    void SetTag(const QString &tag);

signals:
    void SelectChange(int row);
    void ItemCheck(int row, bool checked);
    void KeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTreeWidgetItem *rowItem(int row) const;
    void ensureColumns(int column);
    void prepareItem(QTreeWidgetItem *item);

    bool m_checkBoxes = false;
    bool m_redraw = true;
    int m_programSelecting = 0;
};
