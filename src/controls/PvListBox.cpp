#include "controls/PvListBox.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace {
constexpr int kCheckRole = Qt::UserRole + 1; // the last check state we reported
}

PvListBox::PvListBox(QWidget *parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    setHeaderHidden(false);
    setProperty("Tag", QString());

    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
        if (m_programSelecting > 0 || current == nullptr)
            return;
        emit SelectChange(indexOfTopLevelItem(current));
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column != 0 || !m_checkBoxes)
            return;
        const bool checked = item->checkState(0) == Qt::Checked;
        const QVariant last = item->data(0, kCheckRole);
        if (last.isValid() && last.toBool() == checked)
            return;
        {
            const QSignalBlocker block(this);
            item->setData(0, kCheckRole, checked);
        }
        emit ItemCheck(indexOfTopLevelItem(item), checked);
    });
}

QTreeWidgetItem *PvListBox::rowItem(int row) const {
    if (row < 0 || row >= topLevelItemCount())
        return nullptr;
    return topLevelItem(row);
}

void PvListBox::ensureColumns(int column) {
    if (column >= columnCount())
        setColumnCount(column + 1);
}

void PvListBox::prepareItem(QTreeWidgetItem *item) {
    const QSignalBlocker block(this);
    if (m_checkBoxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        if (!item->data(0, Qt::CheckStateRole).isValid())
            item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kCheckRole, item->checkState(0) == Qt::Checked);
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(0, Qt::CheckStateRole, QVariant());
        item->setData(0, kCheckRole, QVariant());
    }
}

void PvListBox::Clear() {
    ++m_programSelecting;
    clear();
    setColumnCount(0);
    setHeaderLabels({});
    --m_programSelecting;
}

void PvListBox::ClearRows() {
    ++m_programSelecting;
    clear();
    --m_programSelecting;
}

int PvListBox::AddColumn(const QString &caption, int widthPixels) {
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    if (widthPixels >= 0)
        setColumnWidth(column, widthPixels);
    return column;
}

void PvListBox::SetColumnWidth(int column, int widthPixels) {
    ensureColumns(column);
    setColumnWidth(column, widthPixels);
}

int PvListBox::AddItem(const QString &text) {
    ensureColumns(0);
    auto *item = new QTreeWidgetItem();
    item->setText(0, text);
    prepareItem(item);
    ++m_programSelecting; // adding the first row must not raise SelectChange by itself
    addTopLevelItem(item);
    --m_programSelecting;
    return topLevelItemCount() - 1;
}

void PvListBox::RemoveItem(int row) {
    ++m_programSelecting;
    delete rowItem(row);
    --m_programSelecting;
}

int PvListBox::Count() const { return topLevelItemCount(); }

QString PvListBox::CellText(int row, int column) const {
    const QTreeWidgetItem *item = rowItem(row);
    if (item == nullptr || column < 0 || column >= columnCount())
        return QString();
    return item->text(column);
}

void PvListBox::SetCellText(int row, int column, const QString &text) {
    QTreeWidgetItem *item = rowItem(row);
    if (item == nullptr || column < 0)
        return;
    ensureColumns(column);
    item->setText(column, text);
}

int PvListBox::SelectedIndex() const {
    QTreeWidgetItem *current = currentItem();
    if (current != nullptr && current->isSelected())
        return indexOfTopLevelItem(current);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void PvListBox::SetSelectedIndex(int row) {
    QTreeWidgetItem *item = rowItem(row);
    if (item == nullptr)
        return;
    ++m_programSelecting;
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --m_programSelecting;
    emit SelectChange(row);
}

int PvListBox::SelectedCount() const {
    int n = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            ++n;
    return n;
}

bool PvListBox::IsSelected(int row) const {
    const QTreeWidgetItem *item = rowItem(row);
    return item != nullptr && item->isSelected();
}

void PvListBox::SetSelected(int row, bool selected) {
    QTreeWidgetItem *item = rowItem(row);
    if (item == nullptr)
        return;
    ++m_programSelecting;
    if (selected && selectionMode() == QAbstractItemView::SingleSelection) {
        // A list that holds one selected row: the new row replaces the old one, as a click does.
        setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        if (selected && (currentItem() == nullptr || !currentItem()->isSelected()))
            setCurrentItem(item, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        item->setSelected(selected);
    }
    --m_programSelecting;
    if (selected)
        emit SelectChange(row);
}

QString PvListBox::Text() const {
    const int row = SelectedIndex();
    return row < 0 ? QString() : CellText(row, 0);
}

void PvListBox::SetCheckBoxes(bool on) {
    m_checkBoxes = on;
    for (int i = 0; i < topLevelItemCount(); ++i)
        prepareItem(topLevelItem(i));
}

bool PvListBox::IsChecked(int row) const {
    const QTreeWidgetItem *item = rowItem(row);
    return item != nullptr && m_checkBoxes && item->checkState(0) == Qt::Checked;
}

void PvListBox::SetChecked(int row, bool checked) {
    QTreeWidgetItem *item = rowItem(row);
    if (item == nullptr || !m_checkBoxes)
        return;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked); // itemChanged reports it
}

void PvListBox::SetRedraw(bool on) {
    m_redraw = on;
    setUpdatesEnabled(on);
    if (on)
        viewport()->update();
}

void PvListBox::EnsureVisible(int row) {
    if (QTreeWidgetItem *item = rowItem(row))
        scrollToItem(item);
}

QString PvListBox::Tag() const { return property("Tag").toString(); }

void PvListBox::SetTag(const QString &tag) { setProperty("Tag", tag); }

void PvListBox::keyPressEvent(QKeyEvent *event) {
    emit KeyDown(event->key(), event->modifiers());
    QTreeWidget::keyPressEvent(event);
}
