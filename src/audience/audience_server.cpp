#include "audience/audience_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "engine/match_log.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "remote/commands.h"
#include "robot/robot_text.h"

namespace gorvik {

namespace {
// Bytes handed to the socket at a time while it keeps up.
constexpr qint64 chunk = 64 * 1024;
}  // namespace

int openFolderFile(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return -1;
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    // No link is followed, and a pipe or device never holds the open.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    // A file with a second name may be a file from elsewhere linked in.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

AudienceServer::AudienceServer(World& w, QObject* parent) : QObject(parent), w_(w) {}

AudienceServer::~AudienceServer() {
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        Slot& s = slots_[i];
        for (Out& o : s.queue)
            if (o.fd >= 0) ::close(o.fd);
        s.queue.clear();
        if (s.sock) {
            s.sock->disconnect(this);
            s.sock->abort();
            delete s.sock;
            s.sock = nullptr;
        }
        w_.socketInUse[i] = false;
    }
}

bool AudienceServer::listen(quint16 port, const QHostAddress& address) {
    if (!server_) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, &AudienceServer::accept);
    }
    if (server_->isListening()) server_->close();
    return server_->listen(address, port);
}

bool AudienceServer::isListening() const { return server_ && server_->isListening(); }
quint16 AudienceServer::port() const { return server_ ? server_->serverPort() : 0; }
std::string AudienceServer::errorString() const {
    return server_ ? server_->errorString().toStdString() : std::string();
}

bool AudienceServer::inUse(int slot) const {
    return slot >= 0 && slot < tableSize && w_.socketInUse[slot] && slots_[slot].sock;
}

void AudienceServer::accept() {
    while (QTcpSocket* sock = server_->nextPendingConnection()) {
        if (nextClientSlot_ >= tableSize) {
            // Every slot has been used once; slots are never reused.
            sock->close();
            delete sock;
            continue;
        }
        const int i = nextClientSlot_++;
        Slot& s = slots_[i];
        s.sock = sock;
        sock->setReadBufferSize(static_cast<qint64>(maxInput_));
        connect(sock, &QTcpSocket::readyRead, this, [this, i] { arrived(i); });
        connect(sock, &QTcpSocket::bytesWritten, this, [this, i] { pump(i); });
        connect(sock, &QTcpSocket::disconnected, this, [this, i] { markClosed(i); });
        connect(sock, &QTcpSocket::errorOccurred, this, [this, i] { failed(i); });
        w_.socketInUse[i] = true;
    }
}

void AudienceServer::arrived(int i) {
    if (!inUse(i)) return;
    Slot& s = slots_[i];
    const QByteArray data = s.sock->readAll();
    // A backspace takes itself and the character before it away.
    for (const char c : data) {
        if (c == '\b') {
            if (!s.input.empty()) s.input.pop_back();
        } else {
            s.input += c;
        }
    }
    if (s.input.size() > maxInput_) {
        // Endless text without CR LF: the client goes.
        drop(i);
        return;
    }
    // One line per arrival; further lines wait for the next data, and so
    // does a line while the client has maxQueuedLines waiting to be handled.
    const size_t end = s.input.find("\r\n");
    if (end == std::string::npos || s.queuedLines >= maxQueuedLines) return;
    std::string line = s.input.substr(0, end);
    s.input.erase(0, end + 2);
    // Handled from the event queue, not inside the socket's signal: a line
    // may log (which runs the event queue) or run a remote command.
    ++s.queuedLines;
    QMetaObject::invokeMethod(
        this,
        [this, i, line = std::move(line)]() mutable {
            --slots_[i].queuedLines;
            handleLine(i, std::move(line));
        },
        Qt::QueuedConnection);
}

void AudienceServer::handleLine(int i, std::string line) {
    Slot& s = slots_[i];
    auto toLink = [this](const std::string& text) {
        if (!w_.blockTelnet && sink_) sink_(text);
    };
    const bool chat = takePrefix(line, "CHAT ");
    if (chat && s.name.empty()) {
        // A name as long as a robot's: it goes out with every line the
        // client says.
        s.name = line.substr(0, RobotTextLimits::maxName);
        toLink(line);
        return;
    }
    if (takePrefix(line, "GETFILE ") && !w_.blockTelnet) {
        const size_t sep = line.find_last_of("\\/");
        if (sep != std::string::npos) line.erase(0, sep + 1);
        sendFile(i, line);
        toLink(line);
        return;
    }
    // Control characters (a lone CR, terminal escapes) are shown as '?': an
    // audience line must not forge log lines or drive the operator's terminal.
    if (!s.name.empty() && chatAllowed(i)) {
        // One client must not fill the log, the recording and every other
        // client's screen: a line is cut, and lines come at a bounded rate.
        std::string said = robotText(line, chat_.maxLine);
        if (line.size() > chat_.maxLine) said += "...";
        writeLog(w_, robotText(s.name, s.name.size()) + ": " + said);
    }
    toLink(line);
}

bool AudienceServer::chatAllowed(int i) {
    Slot& s = slots_[i];
    if (!s.chatWindow.isValid() || s.chatWindow.elapsed() >= chat_.windowMs) {
        s.chatWindow.start();
        s.chatLines = 0;
        s.toldTooFast = false;
    }
    if (s.chatLines < chat_.lines) {
        ++s.chatLines;
        return true;
    }
    if (!s.toldTooFast) {
        s.toldTooFast = true;
        send(i, "Chat: at most " + std::to_string(chat_.lines) + " lines in " + std::to_string(chat_.windowMs / 1000) +
                    " s; this line was not shown.\r\n");
    }
    return false;
}

void AudienceServer::sendFile(int i, const std::string& name) {
    Slot& s = slots_[i];
    if (!inUse(i) || s.files >= static_cast<int>(maxQueuedFiles)) return;
    const int fd = openFolderFile(w_.folder, name);
    if (fd < 0) return;  // no reply for a missing or refused file
    Out o;
    o.fd = fd;
    s.queue.push_back(std::move(o));
    ++s.files;
    pump(i);
}

void AudienceServer::send(int i, const std::string& text) {
    if (!inUse(i) || text.empty()) return;
    Slot& s = slots_[i];
    Out o;
    o.bytes = text;
    s.queued += text.size();
    s.queue.push_back(std::move(o));
    pump(i);
}

void AudienceServer::pump(int i) {
    if (!inUse(i)) return;
    Slot& s = slots_[i];
    // Flushing may report the bytes written at once, calling back in here.
    if (s.pumping) return;
    s.pumping = true;
    bool more = true;
    while (more && inUse(i)) {
        more = false;
        while (!s.queue.empty() && s.sock->bytesToWrite() < chunk) {
            Out& o = s.queue.front();
            if (o.fd < 0) {
                s.sock->write(o.bytes.data(), static_cast<qint64>(o.bytes.size()));
                s.queued -= o.bytes.size();
                s.queue.pop_front();
                continue;
            }
            readBuf_.resize(chunk);
            const ssize_t n = ::read(o.fd, readBuf_.data(), readBuf_.size());
            if (n > 0) {
                s.sock->write(readBuf_.data(), n);
                continue;
            }
            ::close(o.fd);  // end of the file, or it cannot be read further
            --s.files;
            s.queue.pop_front();
        }
        // Straight to the system (the headless runner does not run the event
        // queue on every yield); while the system takes it all, go on.
        const qint64 before = s.sock->bytesToWrite();
        s.sock->flush();
        const qint64 after = s.sock->bytesToWrite();
        more = !s.queue.empty() && after < before && after < chunk;
    }
    s.pumping = false;
    if (inUse(i) && static_cast<size_t>(s.sock->bytesToWrite()) + s.queued > maxPending_) drop(i);  // it does not read
}

size_t AudienceServer::pendingOutput(int i) const {
    const Slot& s = slots_.at(i);
    if (!s.sock) return 0;
    return static_cast<size_t>(s.sock->bytesToWrite()) + s.queued;
}

void AudienceServer::markClosed(int i) {
    Slot& s = slots_[i];
    const bool was = w_.socketInUse[i];
    w_.socketInUse[i] = false;
    for (Out& o : s.queue)
        if (o.fd >= 0) ::close(o.fd);
    s.queue.clear();
    s.queued = 0;
    s.files = 0;
    s.pumping = false;
    s.input.clear();
    s.input.shrink_to_fit();
    // The socket object stays until the server goes: its own signal may be
    // running further up the stack.
    if (s.sock) s.sock->disconnect(this);
    if (was) emit closed(i);
}

void AudienceServer::drop(int i) {
    if (!slots_[i].sock) return;
    QTcpSocket* sock = slots_[i].sock;
    markClosed(i);
    sock->abort();
}

void AudienceServer::failed(int i) {
    Slot& s = slots_[i];
    if (!s.sock) return;
    // A client that closes its end is the close event, not an error.
    if (s.sock->error() != QAbstractSocket::RemoteHostClosedError && w_.platform)
        w_.platform->setStatus(std::to_string(i) + s.sock->errorString().toStdString());
    if (s.sock->state() == QAbstractSocket::UnconnectedState) markClosed(i);
}

}  // namespace gorvik
