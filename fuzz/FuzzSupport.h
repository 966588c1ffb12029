#pragma once
// Helpers shared by the fuzz targets: a check that stops the run with a message (a finding), a
// reader that cuts one input into the fields a target needs, and a scratch folder. Linking them
// also silences the program's console messages.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run when a property the target checks does not hold.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace qblfuzz {

// Reads an input front to back; past its end every field is empty.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(reinterpret_cast<const char *>(data), qsizetype(size)) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    // The next byte; 0 past the end.
    quint8 byte() { return atEnd() ? 0 : quint8(m_data[m_pos++]); }
    // A field: a length byte (taken modulo max + 1), then that many bytes.
    QByteArray bytes(int max) {
        const int n = byte() % (max + 1);
        const QByteArray out = m_data.mid(m_pos, n);
        m_pos += out.size();
        return out;
    }
    // A text field: a byte that chooses UTF-8 (even) or raw UTF-16 code units (odd, so that lone
    // surrogates occur), then the field's bytes.
    QString text(int max) {
        const bool utf16 = byte() & 1;
        return decode(bytes(max), utf16);
    }
    QByteArray rest() {
        const QByteArray out = m_data.mid(m_pos);
        m_pos = m_data.size();
        return out;
    }
    QString restText() {
        const bool utf16 = byte() & 1;
        return decode(rest(), utf16);
    }

    static QString decode(const QByteArray &b, bool utf16) {
        if (!utf16)
            return QString::fromUtf8(b);
        return QString(reinterpret_cast<const QChar *>(b.constData()), b.size() / 2);
    }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// A folder of its own for this run (made on first use, in memory where the system offers it;
// removed when the program ends).
QString ScratchFolder();

} // namespace qblfuzz
