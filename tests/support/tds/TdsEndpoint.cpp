// The TDS test endpoint: sockets, threads, the message loop of a connection, ATTENTION and the
// fault hooks (see TdsEndpoint.h). The bytes themselves are TdsWire, TdsLogin and TdsRequests.

#include "support/tds/TdsEndpoint.h"

#include "support/tds/TdsLogin.h"
#include "support/tds/TdsRequests.h"
#include "support/tds/TdsTextSize.h"
#include "support/tds/TdsTls.h"

#include "engine/Engine.h"

#include <QMutex>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qbltest::tds {

namespace {

constexpr int kPollMs = 50;               // how often a waiting thread looks at the stop flag
constexpr int kIdleLimitMs = 60000;       // a connection without a request for this long is closed
constexpr int kPacketLimitMs = 10000;     // the rest of a started message must come within this
constexpr int kHeldAnswerLimitMs = 60000; // an answer held until a cancel goes out after this anyway

struct Message {
    quint8 type = 0;
    QByteArray data;
};

} // namespace

struct Endpoint::Impl {
    EndpointOptions options;
    int listenFd = -1;
    quint16 port = 0;
    QString productVersion;
    std::atomic<bool> stopping{false};
    std::atomic<int> logins{0};
    std::atomic<int> accepted{0};
    std::atomic<int> attentions{0};
    std::atomic<int> encryptedLogins{0};
    std::atomic<int> cutAfter{0};
    std::atomic<int> pauseAfter{0};
    std::atomic<bool> holdNextAnswer{false};
    StatementCuts statementCuts;
    StatementCuts statementHolds;
    std::atomic<int> nextSpid{51};
    std::thread acceptor;
    // One client connection's thread; `finished` once it has closed its socket, so that the
    // acceptor joins it then and no ended connection holds a thread's stack.
    struct ConnectionThread {
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    QMutex mutex; // guards connections, openFds, loginDatabases and lastError
    QStringList loginDatabases;
    std::list<ConnectionThread> connections;
    std::vector<int> openFds;
    QString lastError;

    void acceptLoop();
    void startConnection(int fd);
    void joinFinished();
    // Serves one connection; whatever fails in it (an exception included) ends it alone.
    void serveGuarded(int fd);
    void serve(int fd);
    void setError(const QString &e) {
        QMutexLocker lock(&mutex);
        lastError = e;
    }
};

namespace {

// Waits until fd is readable; false on stop, timeout or error.
bool WaitReadable(int fd, int timeoutMs, const std::atomic<bool> &stopping) {
    for (int waited = 0; waited < timeoutMs; waited += kPollMs) {
        if (stopping)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, kPollMs);
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool ReadExact(int fd, char *buf, int n, int timeoutMs, const std::atomic<bool> &stopping) {
    int got = 0;
    while (got < n) {
        if (!WaitReadable(fd, timeoutMs, stopping))
            return false;
        const ssize_t k = ::recv(fd, buf + got, size_t(n - got), 0);
        if (k <= 0)
            return false;
        got += int(k);
    }
    return true;
}

bool WriteAll(int fd, const char *buf, qsizetype n) {
    qsizetype sent = 0;
    while (sent < n) {
        const ssize_t k = ::send(fd, buf + sent, size_t(n - sent), MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        sent += k;
    }
    return true;
}

// Reads one packet's header and payload through `read` (the socket, or TLS during a login).
template <typename Read> bool ReadPacket(Read &&read, quint8 &type, bool &last, QByteArray &payload) {
    char h[kHeaderSize];
    if (!read(h, kHeaderSize))
        return false;
    type = quint8(h[0]);
    last = (quint8(h[1]) & 1) != 0;
    const int length = (quint8(h[2]) << 8) | quint8(h[3]);
    if (length < kHeaderSize)
        return false;
    payload.resize(length - kHeaderSize);
    return payload.isEmpty() || read(payload.data(), int(payload.size()));
}

// Reads a whole message (its packets up to the last); the first packet may be waited for
// `idleMs`, the rest must follow promptly.
template <typename First, typename Rest> bool ReadMessage(First &&readFirst, Rest &&readRest, Message &m) {
    QByteArray payload;
    bool last = false;
    if (!ReadPacket(readFirst, m.type, last, payload))
        return false;
    m.data = payload;
    for (int guard = 0; !last && guard < 100000; ++guard) {
        quint8 type = 0;
        if (!ReadPacket(readRest, type, last, payload))
            return false;
        m.data += payload;
    }
    return last;
}

} // namespace

Endpoint::Endpoint(const EndpointOptions &options) : d(std::make_unique<Impl>()) { d->options = options; }

Endpoint::~Endpoint() { stop(); }

bool Endpoint::start() {
    // The version the instance answers with decides PRELOGIN and LOGINACK.
    qbl::engine::Error err;
    auto probe = qbl::engine::connect(d->options.instance, QString(), qbl::engine::Login{}, err);
    if (!probe) {
        d->lastError = err.message;
        return false;
    }
    qbl::engine::ExecResult out;
    if (!probe->execute(QStringLiteral("SELECT CAST(serverproperty('ProductVersion') AS varchar(30))"), out, err) ||
        out.resultSets.isEmpty() || out.resultSets[0].rows.isEmpty()) {
        d->lastError = err.message;
        return false;
    }
    d->productVersion = out.resultSets[0].rows[0][0].toString();
    probe.reset();

    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->listenFd < 0)
        return false;
    const int one = 1;
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(d->listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(d->listenFd, 16) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        d->lastError = QStringLiteral("cannot listen on loopback");
        ::close(d->listenFd);
        d->listenFd = -1;
        return false;
    }
    d->port = ntohs(addr.sin_port);
    d->stopping = false;
    d->acceptor = std::thread([this] { d->acceptLoop(); });
    return true;
}

void Endpoint::stop() {
    if (!d || d->listenFd < 0)
        return;
    d->stopping = true;
    if (d->acceptor.joinable())
        d->acceptor.join();
    {
        QMutexLocker lock(&d->mutex);
        for (int fd : d->openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    std::list<Impl::ConnectionThread> threads;
    {
        QMutexLocker lock(&d->mutex);
        threads.swap(d->connections);
    }
    for (auto &t : threads)
        t.thread.join();
    ::close(d->listenFd);
    d->listenFd = -1;
}

quint16 Endpoint::port() const { return d->port; }
void Endpoint::cutNextAnswerAfter(int bytes) { d->cutAfter = bytes; }
void Endpoint::holdNextAnswerUntilCancel() { d->holdNextAnswer = true; }
void Endpoint::pauseNextAnswerAfter(int bytes) { d->pauseAfter = bytes; }
void Endpoint::cutAtStatement(const StatementCut &cut) { d->statementCuts.arm(cut); }
void Endpoint::clearStatementCuts() { d->statementCuts.clear(); }
int Endpoint::statementCutsFired() const { return d->statementCuts.fired(); }
void Endpoint::holdAtStatement(const StatementCut &hold) { d->statementHolds.arm(hold); }
int Endpoint::statementHoldsFired() const { return d->statementHolds.fired(); }
int Endpoint::logins() const { return d->logins; }

QStringList Endpoint::loginDatabases() const {
    QMutexLocker lock(&d->mutex);
    return d->loginDatabases;
}
int Endpoint::connections() const { return d->accepted; }
int Endpoint::openConnections() const {
    QMutexLocker lock(&d->mutex);
    return int(d->openFds.size());
}
int Endpoint::attentions() const { return d->attentions; }
int Endpoint::encryptedLogins() const { return d->encryptedLogins; }
QString Endpoint::lastError() const {
    QMutexLocker lock(&d->mutex);
    return d->lastError;
}

void Endpoint::Impl::acceptLoop() {
    while (!stopping) {
        joinFinished();
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++accepted;
        // Every answer goes out at once: with Nagle's algorithm a packet written after another
        // waits for the client's delayed acknowledgement (40 ms on loopback).
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        startConnection(fd);
    }
}

void Endpoint::Impl::startConnection(int fd) {
    QMutexLocker lock(&mutex);
    openFds.push_back(fd);
    ConnectionThread &slot = connections.emplace_back();
    try {
        slot.thread = std::thread([this, fd, &slot] {
            serveGuarded(fd);
            QMutexLocker l(&mutex);
            std::erase(openFds, fd);
            ::close(fd);
            slot.finished = true;
        });
    } catch (const std::exception &e) {
        // No thread for it (the system has none left): this client is turned away, alone.
        connections.pop_back();
        std::erase(openFds, fd);
        ::close(fd);
        lastError = QStringLiteral("no thread for a connection: %1").arg(QString::fromLocal8Bit(e.what()));
    }
}

void Endpoint::Impl::joinFinished() {
    std::list<ConnectionThread> ended;
    {
        QMutexLocker lock(&mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if (it->finished)
                ended.splice(ended.end(), connections, it);
            it = next;
        }
    }
    for (ConnectionThread &t : ended)
        t.thread.join();
}

void Endpoint::Impl::serveGuarded(int fd) {
    try {
        serve(fd);
    } catch (const std::exception &e) {
        setError(QStringLiteral("a connection ended on an exception: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        setError(QStringLiteral("a connection ended on an exception"));
    }
}

namespace {

// One client connection after the login: its session, version and packet size.
class Connection {
public:
    Connection(int fd, const std::atomic<bool> &stopping, std::atomic<int> &attentions, std::atomic<int> &cutAfter,
               std::atomic<int> &pauseAfter)
        : m_fd(fd), m_stopping(stopping), m_attentions(attentions), m_cutAfter(cutAfter), m_pauseAfter(pauseAfter) {}

    int packetSize = 4096;
    int spid = 51;

    bool read(Message &m, int idleMs) {
        auto first = [&](char *b, int n) { return ReadExact(m_fd, b, n, idleMs, m_stopping); };
        auto rest = [&](char *b, int n) { return ReadExact(m_fd, b, n, kPacketLimitMs, m_stopping); };
        return ReadMessage(first, rest, m);
    }
    bool send(quint8 type, const QByteArray &message) {
        const QByteArray framed = Frame(type, message, packetSize, spid);
        return WriteAll(m_fd, framed.constData(), framed.size());
    }

    // Sends an answer packet by packet. An ATTENTION that arrives meanwhile ends it after the
    // token being sent, with a DONE that acknowledges the cancel; the fault hooks cut it short or
    // pause it until a cancel.
    bool answer(const Writer &w, Version v) {
        if (attentionPending())
            return acknowledgeAttention(QByteArray(), v);
        const int cut = m_cutAfter.load();
        int pause = w.bytes.size() > m_pauseAfter.load() ? m_pauseAfter.exchange(0) : 0;
        const int room = packetSize - kHeaderSize;
        qsizetype pos = 0;
        while (pos < w.bytes.size()) {
            if (cut > 0 && pos >= cut) {
                m_cutAfter = 0;
                return false; // the connection closes in the middle of the answer
            }
            const bool paused = pause > 0 && pos >= pause;
            if (paused)
                pause = 0;
            if (pos > 0 && (paused ? awaitAttention() : attentionPending())) {
                // complete the token under way, then acknowledge
                qsizetype end = w.bytes.size();
                for (qsizetype mark : w.marks)
                    if (mark >= pos) {
                        end = mark;
                        break;
                    }
                return acknowledgeAttention(w.bytes.mid(pos, end - pos), v);
            }
            const qsizetype n = qMin<qsizetype>(room, w.bytes.size() - pos);
            if (!packet(w.bytes.mid(pos, n), pos + n >= w.bytes.size()))
                return false;
            pos += n;
        }
        return true;
    }

    // Sends the first `bytes` of an answer in a packet that is not the last, for a connection
    // that closes right after it.
    void answerPart(const Writer &w, int bytes) {
        if (bytes > 0)
            packet(w.bytes.left(bytes), false);
    }

    // Ends an answer cut short by ATTENTION (rest: the end of the token under way) with the DONE
    // that acknowledges it.
    bool acknowledgeAttention(const QByteArray &rest, Version v) {
        Writer w;
        w.raw(rest);
        WriteDone(w, kDone, kDoneAttn, 0, v);
        return send(kReply, w.bytes);
    }

    // Waits for an ATTENTION (consumed) up to kHeldAnswerLimitMs; false when none came by then,
    // the client left or the endpoint stops.
    bool awaitAttention() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldAnswerLimitMs);
        while (!m_stopping && std::chrono::steady_clock::now() < until) {
            if (attentionPending())
                return true;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0)
                continue;
            char next = 0;
            if ((p.revents & (POLLHUP | POLLERR)) || ::recv(m_fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                return false;
            if (attentionPending())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); // bytes that are no whole cancel
        }
        return false;
    }

    // An ATTENTION packet waiting on the socket (it is consumed).
    bool attentionPending() {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char h[kHeaderSize];
        const ssize_t k = ::recv(m_fd, h, sizeof h, MSG_PEEK | MSG_DONTWAIT);
        if (k < kHeaderSize || quint8(h[0]) != kAttention)
            return false;
        ::recv(m_fd, h, sizeof h, 0);
        ++m_attentions;
        return true;
    }

private:
    bool packet(const QByteArray &payload, bool last) {
        Writer h;
        h.u8(kReply);
        h.u8(last ? 1 : 0);
        h.u16be(unsigned(payload.size() + kHeaderSize));
        h.u16be(unsigned(spid));
        h.u8(1);
        h.u8(0);
        h.raw(payload);
        return WriteAll(m_fd, h.bytes.constData(), h.bytes.size());
    }

    int m_fd;
    const std::atomic<bool> &m_stopping;
    std::atomic<int> &m_attentions;
    std::atomic<int> &m_cutAfter;
    std::atomic<int> &m_pauseAfter;
};

} // namespace

void Endpoint::Impl::serve(int fd) {
    Connection c(fd, stopping, attentions, cutAfter, pauseAfter);
    c.spid = nextSpid++;
    Message m;
    if (!c.read(m, kPacketLimitMs) || m.type != kPreLogin)
        return;
    const PreLogin pre = ParsePreLogin(m.data);
    if (!pre.ok)
        return;
    const bool encrypt = options.requireLoginEncryption;
    if (encrypt && pre.encryption == kEncryptNotSupported) {
        c.send(kReply, PreLoginAnswer(kEncryptRequired, productVersion));
        return; // the client cannot encrypt: it gets no further, as with SQL Server
    }
    if (!c.send(kReply, PreLoginAnswer(encrypt ? kEncryptOff : kEncryptNotSupported, productVersion)))
        return;

    if (encrypt) {
        // The handshake in PRELOGIN packets, then the login as TLS records; plain TDS after it.
        LoginTls tls;
        auto readRaw = [&](char *b, int n) { return ReadExact(fd, b, n, kPacketLimitMs, stopping); };
        auto writeRaw = [&](const QByteArray &bytes) { return WriteAll(fd, bytes.constData(), bytes.size()); };
        if (!tls.handshake(readRaw, writeRaw, c.packetSize, c.spid) || !tls.readMessage(readRaw, m.type, m.data)) {
            setError(tls.lastError());
            return;
        }
        ++encryptedLogins;
    } else if (!c.read(m, kPacketLimitMs)) {
        return;
    }
    if (m.type != kLogin7)
        return;
    const Login7 login = ParseLogin7(m.data);
    Version v = Version::V71;
    if (!login.ok || !ClientVersion(login, v))
        return;
    v = ServerVersion(productVersion, v);
    c.packetSize = qBound(512, login.packetSize, 32767);
    qbl::engine::Error err;
    qbl::engine::Login credentials;
    credentials.integrated = false;
    credentials.name = login.user;
    credentials.password = login.password;
    auto session = qbl::engine::connect(options.instance, login.database, credentials, err);

    const QString serverName = QStringLiteral("QBLTDS");
    if (session && options.loginDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.loginDelayMs));
    if (!session) {
        c.send(kReply, LoginRefused(err, v, serverName));
        // SQL Server 2005 closes the connection after a refused login; 2000 leaves it open
        // until the client closes it.
        if (MajorVersion(productVersion) < 9)
            while (!stopping && c.read(m, kIdleLimitMs)) {
            }
        return;
    }
    if (!c.send(kReply, LoginAccepted(session->currentDatabase(), productVersion, c.packetSize, v, serverName)))
        return;
    ++logins;
    {
        QMutexLocker lock(&mutex);
        loginDatabases << session->currentDatabase();
    }

    TextSizeSession textSized(*session);
    RequestAnswerer answerer(textSized, v, serverName);
    while (!stopping) {
        if (!c.read(m, kIdleLimitMs))
            return;
        if (m.type == kAttention) {
            ++attentions;
            if (!c.acknowledgeAttention(QByteArray(), v))
                return;
            continue;
        }
        if (m.type != kSqlBatch && m.type != kRpc)
            return; // nothing else is spoken here
        if (int cutBytes = 0; statementCuts.take(m.data, session->currentDatabase(), cutBytes)) {
            if (cutBytes > 0)
                c.answerPart(m.type == kSqlBatch ? answerer.batch(m.data) : answerer.rpc(m.data), cutBytes);
            return; // the connection closes in place of the answer
        }
        // The request runs on a thread of its own while this one watches for ATTENTION: as on
        // SQL Server it stops the statement running (its open work undone), and once the request
        // has ended it is acknowledged in place of the dropped answer.
        Writer w;
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        bool cancelled = false;
        std::exception_ptr failure; // what the request threw: it ends the connection
        int unused = 0;
        const bool hold =
            holdNextAnswer.exchange(false) || statementHolds.take(m.data, session->currentDatabase(), unused);
        std::jthread worker([&] {
            Writer answer;
            try {
                answer = m.type == kSqlBatch ? answerer.batch(m.data) : answerer.rpc(m.data);
            } catch (...) {
                failure = std::current_exception();
            }
            std::unique_lock lock(doneMutex);
            if (hold && !failure)
                doneSignal.wait_for(lock, std::chrono::milliseconds(kHeldAnswerLimitMs), [&] { return cancelled; });
            w = std::move(answer);
            done = true;
            doneSignal.notify_all();
        });
        for (std::unique_lock lock(doneMutex); !done;) {
            // the answer is taken the moment it is ready; ATTENTION is looked for meanwhile
            if (doneSignal.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; }))
                break;
            if (!cancelled && c.attentionPending()) {
                cancelled = true;
                session->setCancelled(true);
                doneSignal.notify_all(); // a held answer is dropped now
            }
        }
        worker.join();
        session->setCancelled(false);
        if (failure)
            std::rethrow_exception(failure);
        if (cancelled) {
            if (!c.acknowledgeAttention(QByteArray(), v))
                return;
            continue;
        }
        if (!c.answer(w, v) || answerer.connectionEnded())
            return; // a fatal error ends the connection, as on SQL Server
    }
}

} // namespace qbltest::tds
