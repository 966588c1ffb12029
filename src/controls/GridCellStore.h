#pragma once
// The texts of a grid's cells, held compactly: one memory block per row with the texts of all
// its cells back to back and an end offset per cell, instead of one string object per cell. A row
// whose texts are all Latin-1 keeps one byte per character, any other row UTF-16; offsets take
// two bytes while the row's text is short enough and four beyond. A row that was never written
// holds no block at all.
//
// Texts round-trip exactly: a null QString reads back null, an empty one empty, and characters
// outside Latin-1 (also lone surrogates) come back unchanged.
//
// Writing one cell rebuilds its row's block (the cost of the row's length); SetRow writes several
// cells of a row in one step. Growing throws std::bad_alloc when the memory runs out; the store
// then keeps what it held before.

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <vector>

class GridCellStore {
public:
    int Rows() const { return int(m_rows.size()); }
    int Cols() const { return m_cols; }

    // Changes the size; the cells inside both sizes keep their texts, new cells are null.
    void Resize(int rows, int cols);

    QString Text(int row, int col) const;
    void SetText(int row, int col, const QString &text);
    // Cells col, col + 1, ... of a row get texts[0], texts[1], ... (no further than the last column).
    void SetRow(int row, int col, const QStringList &texts);
    // Moves column col with its texts to position; the columns between shift by one.
    void MoveColumn(int col, int position);

    // A row block (declared public for the encoder in the source file).
    struct Free {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    using Block = std::unique_ptr<unsigned char, Free>;

private:
    std::vector<Block> m_rows;
    int m_cols = 0;
};
