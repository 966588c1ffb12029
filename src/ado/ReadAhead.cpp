// Read-ahead for the forward cursor: a worker thread steps a row source and copies its rows into
// blocks, which the reader takes from a small bounded queue, so the provider reads the next rows
// while the caller works on the current ones.
//
// A block holds up to kBlockRows rows or about kBlockBytes of text and binary bytes. At most
// kQueuedBlocks wait in the queue; with the one the worker fills and the one the reader stands
// in, no more than kQueuedBlocks + 2 blocks ever exist, and they are reused: memory stays flat.
//
// Each value is copied in its stored form (engine::StoredValue; text and binary bytes into the
// block's arena) and read as a value when asked, as the provider would; a value the provider keeps
// no stored form of is copied as its QVariant.
//
// The worker is the only user of the source (and of its connection) from the first step on. An
// error of the source is kept and thrown at the step that reaches the row it occurred at, after
// the rows read before it.

#include "ado/AdoInternal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace ado {

namespace {

constexpr int kBlockRows = 256;
constexpr size_t kBlockBytes = size_t(1) << 20;
constexpr size_t kQueuedBlocks = 2;

std::atomic<int> g_threads{0};

struct Block {
    int count = 0;                              // rows filled
    std::vector<std::vector<StoredValue>> rows; // kept (with their room) when the block is reused
    std::vector<char> arena;                    // the text and binary bytes of the stored values
    std::vector<int> moved;                     // row * columns + column of each value in the arena
    std::vector<QVariant> values;               // rows x columns once a value without a stored form came

    void clear() {
        count = 0;
        arena.clear();
        moved.clear();
        values.clear();
        if (arena.capacity() > 4 * kBlockBytes)
            std::vector<char>().swap(arena); // a huge value passed: keep no room for it
    }
};

class ReadAheadSource final : public RowSource {
public:
    explicit ReadAheadSource(std::unique_ptr<RowSource> inner)
        : m_inner(std::move(inner)), m_columns(m_inner->columns()), m_width(size_t(m_columns.size())) {}
    ~ReadAheadSource() override {
        if (!m_worker.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_worker.join();
        --g_threads;
    }

    // Starts the worker; false, the source untouched, when no thread can be started.
    bool start() {
        try {
            m_worker = std::thread([this] { work(); });
        } catch (const std::system_error &) {
            return false;
        }
        ++g_threads;
        return true;
    }

    // The source, given back unread while no worker runs (start failed).
    std::unique_ptr<RowSource> release() { return std::move(m_inner); }

    const QVector<ColumnInfo> &columns() const override { return m_columns; }

    bool fetch(QVector<QVariant> &row) override {
        if (!step())
            return false;
        row.resize(m_columns.size());
        for (int c = 0; c < m_columns.size(); ++c)
            row[c] = value(c);
        return true;
    }

    bool step() override {
        if (m_current && ++m_index < m_current->count)
            return true;
        for (;;) {
            std::unique_lock lock(m_mutex);
            if (m_current)
                m_free.push_back(std::move(m_current));
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_full.empty() || m_finished; });
            if (m_full.empty()) {
                // The worker ended: at the end of the rows, or at an error, thrown once.
                if (std::exception_ptr error = std::exchange(m_error, nullptr))
                    std::rethrow_exception(error);
                return false;
            }
            m_current = std::move(m_full.front());
            m_full.pop_front();
            m_index = 0;
            if (m_current->count > 0)
                return true;
        }
    }

    QVariant value(int col) const override {
        if (!m_current || col < 0 || size_t(col) >= m_width)
            return QVariant();
        const StoredValue &v = m_current->rows[size_t(m_index)][size_t(col)];
        if (v.storage != StoredValue::Unknown)
            return qbl::engine::readStoredValue(v);
        return m_current->values[size_t(m_index) * m_width + size_t(col)];
    }

    void storedRow(std::vector<StoredValue> &out) const override {
        if (m_current)
            out = m_current->rows[size_t(m_index)];
        else
            out.assign(m_width, StoredValue{});
    }

    const std::vector<StoredValue> *heldStoredRow() const override {
        return m_current ? &m_current->rows[size_t(m_index)] : nullptr;
    }

private:
    // The worker: fills blocks until the rows end, the source fails or the reader goes.
    void work() {
        std::unique_ptr<Block> block = takeFree();
        for (;;) {
            bool more = false;
            try {
                more = !m_stopping.load(std::memory_order_relaxed) && m_inner->step();
                if (more)
                    copyRow(*block);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                more = false;
            }
            if (more && block->count < kBlockRows && block->arena.size() < kBlockBytes)
                continue;
            seal(*block);
            if (!hand(std::move(block), !more) || !more)
                return;
            block = takeFree();
        }
    }

    void copyRow(Block &block) {
        if (block.rows.size() <= size_t(block.count))
            block.rows.resize(size_t(block.count) + 1);
        std::vector<StoredValue> &row = block.rows[size_t(block.count)];
        m_inner->storedRow(row);
        row.resize(m_width);
        const size_t first = size_t(block.count) * m_width;
        for (size_t c = 0; c < m_width; ++c) {
            StoredValue &v = row[c];
            if (v.storage == StoredValue::Text || v.storage == StoredValue::Blob) {
                // The bytes move with the arena until the block is sealed: keep their offset.
                const qint64 offset = qint64(block.arena.size());
                block.arena.insert(block.arena.end(), v.data, v.data + v.size);
                v.integer = offset;
                v.data = nullptr;
                block.moved.push_back(int(first + c));
            } else if (v.storage == StoredValue::Unknown) {
                if (block.values.size() < first + m_width)
                    block.values.resize(size_t(kBlockRows) * m_width);
                block.values[first + c] = m_inner->value(int(c));
            }
        }
        ++block.count;
    }

    // Points the text and binary values of a full block at their bytes.
    void seal(Block &block) const {
        static const char empty = 0;
        for (const int at : block.moved) {
            StoredValue &v = block.rows[size_t(at) / m_width][size_t(at) % m_width];
            v.data = block.arena.empty() ? &empty : block.arena.data() + v.integer;
            v.integer = 0;
        }
    }

    // A block to fill: one the reader gave back, or a new one (see kQueuedBlocks).
    std::unique_ptr<Block> takeFree() {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return std::make_unique<Block>();
        std::unique_ptr<Block> block = std::move(m_free.back());
        m_free.pop_back();
        block->clear();
        return block;
    }

    // Queues a block for the reader, waiting while the queue is full; `last` ends the rows.
    // False when the reader went meanwhile.
    bool hand(std::unique_ptr<Block> block, bool last) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full.size() < kQueuedBlocks || m_stopping; });
        if (m_stopping)
            return false;
        m_full.push_back(std::move(block));
        m_finished = last;
        lock.unlock();
        m_changed.notify_all();
        return true;
    }

    std::unique_ptr<RowSource> m_inner;
    const QVector<ColumnInfo> m_columns;
    const size_t m_width;

    std::mutex m_mutex; // guards what follows up to the worker
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Block>> m_full;
    std::vector<std::unique_ptr<Block>> m_free;
    bool m_finished = false;
    std::exception_ptr m_error;
    std::atomic<bool> m_stopping = false;
    std::thread m_worker;

    // The reader's side, on a cache line of its own: the reader writes it at every row, and the
    // worker reads m_stopping at every row; sharing a line would move it between the two cores
    // each time.
    alignas(64) std::unique_ptr<Block> m_current;
    int m_index = 0;
};

} // namespace

int ReadAheadThreadCount() { return g_threads.load(); }

std::unique_ptr<RowSource> ReadAheadRowSource(std::unique_ptr<RowSource> source) {
    auto ahead = std::make_unique<ReadAheadSource>(std::move(source));
    if (ahead->start())
        return ahead;
    return ahead->release();
}

} // namespace ado
