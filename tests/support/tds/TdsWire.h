#pragma once
// The wire format of the TDS test endpoint: little-endian readers and writers, the packet frame,
// the tokens a SQL Server 2000/2005 answer is made of (ENVCHANGE, LOGINACK, INFO, ERROR,
// COLMETADATA, ROW, DONE*, RETURNSTATUS, RETURNVALUE) and the column types with their values, as
// TDS 7.1 and 7.2 put them. Test code only: the endpoint that uses it lives in the tests.

#include "engine/Engine.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

namespace qbltest::tds {

enum class Version { V71, V72 };

// Packet types of the frame's first byte.
enum PacketType : quint8 { kSqlBatch = 1, kRpc = 3, kReply = 4, kAttention = 6, kLogin7 = 16, kPreLogin = 18 };
constexpr int kHeaderSize = 8;

// Bytes of a message, written little-endian as TDS has them (except where named BE).
class Writer {
public:
    QByteArray bytes;
    QVector<qsizetype> marks; // ends of whole tokens, where an answer may be cut short for ATTENTION
    void mark() { marks.push_back(bytes.size()); }
    void u8(unsigned v) { bytes.append(char(v & 0xFF)); }
    void u16(unsigned v);
    void u16be(unsigned v);
    void u32(quint32 v);
    void u64(quint64 v);
    void raw(const QByteArray &b) { bytes.append(b); }
    void ucs2(const QString &s);      // UTF-16LE, no length
    void bVarchar(const QString &s);  // one-byte length in characters
    void usVarchar(const QString &s); // two-byte length in characters
};

// Reads a received message; any read past the end sets `ok` false and gives zeros.
class Reader {
public:
    explicit Reader(const QByteArray &b, int pos = 0) : m_b(b), m_pos(pos) {}
    bool ok = true;
    int pos() const { return m_pos; }
    int left() const { return int(m_b.size()) - m_pos; }
    quint8 u8();
    quint8 peek() const { return m_pos < m_b.size() ? quint8(m_b[m_pos]) : 0; }
    quint16 u16();
    quint16 u16be();
    quint32 u32();
    quint64 u64();
    QByteArray bytes(qint64 n);
    QString ucs2(qint64 chars);
    QString bVarchar() { return ucs2(u8()); }
    QString usVarchar() { return ucs2(u16()); }

private:
    const QByteArray &m_b;
    int m_pos;
};

// The message split into packets of at most packetSize bytes, each with its frame header.
QByteArray Frame(quint8 type, const QByteArray &message, int packetSize, int spid);

// SQL_Latin1_General_CP1_CI_AS, the collation the endpoint answers with; its code page is 1252.
QByteArray Collation();
QByteArray ToCp1252(const QString &s);
QString FromCp1252(const QByteArray &b);

// One column or parameter type as it travels.
struct WireType {
    quint8 type = 0;   // TDS type code (INTN 0x26, NVARCHAR 0xE7, ...)
    int size = 0;      // length byte of the fixed families, maximum bytes of the others
    int precision = 0; // DECIMALN / NUMERICN
    int scale = 0;     // DECIMALN / NUMERICN
    bool plp = false;  // a (max) type on 7.2: partially length-prefixed values
    QString name;      // the SQL Server type name it came from
};

// The type a result column goes out as, widened where a value of `values` (column `col` of each
// row) would not fit the declared length.
WireType WireTypeFor(const qbl::engine::ColumnInfo &c, Version v, const QVector<QVector<QVariant>> &rows, int col);
// The type a parameter value goes out as when nothing declares it (from the QVariant).
WireType WireTypeForValue(const QVariant &value, Version v);

void WriteTypeInfo(Writer &w, const WireType &t, Version v);
void WriteValue(Writer &w, const WireType &t, const QVariant &value);
// TYPE_INFO and a value as an RPC request carries them.
WireType ReadTypeInfo(Reader &r, Version v);
QVariant ReadValue(Reader &r, const WireType &t);

// Tokens.
enum DoneStatus : quint16 { kDoneFinal = 0, kDoneMore = 1, kDoneError = 2, kDoneCount = 0x10, kDoneAttn = 0x20 };
enum DoneToken : quint8 { kDone = 0xFD, kDoneProc = 0xFE, kDoneInProc = 0xFF };
void WriteDone(Writer &w, quint8 token, quint16 status, qint64 count, Version v);
void WriteMessage(Writer &w, bool isError, const qbl::engine::Error &e, const QString &server, Version v);
void WriteEnvChange(Writer &w, quint8 type, const QString &newValue, const QString &oldValue);
// A change of the current database: the ENVCHANGE from oldDatabase to database and the INFO 5701
// "Changed database context to ..." the server sends with it, at state 2 for the login's
// database and 1 for a later change.
void WriteDatabaseChange(Writer &w, const QString &database, const QString &oldDatabase, int state,
                         const QString &server, Version v);
void WriteCollationChange(Writer &w);
void WriteLoginAck(Writer &w, Version v, const QString &program, const QByteArray &programVersion);
void WriteColumns(Writer &w, const QVector<qbl::engine::ColumnInfo> &cols, const QVector<WireType> &types, Version v);
void WriteRow(Writer &w, const QVector<WireType> &types, const QVector<QVariant> &row);
void WriteResultSet(Writer &w, const qbl::engine::ResultSet &rs, Version v);
void WriteReturnStatus(Writer &w, int status);
void WriteReturnValue(Writer &w, int ordinal, const QString &name, const WireType &t, const QVariant &value, Version v);

} // namespace qbltest::tds
