#include "remote/link_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include "remote/commands.h"
#include "remote/link_protocol.h"

namespace gorvik {

bool samePeerUser(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

LinkServer::LinkServer(RemoteLink& link, QObject* parent) : QObject(parent), link_(link) {
    listener_ = link_.addListener([this](const std::string& text) { announce(text); });
}

LinkServer::~LinkServer() {
    link_.removeListener(listener_);
    for (auto& [s, c] : clients_) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
    clients_.clear();
    if (server_) server_->close();
}

bool LinkServer::listening() const { return server_ && server_->isListening(); }

bool LinkServer::listen(const std::string& folder, std::string* error) {
    std::string why;
    std::string path;
    if (!linkSocketPath(folder, true, path, why)) {
        if (error) *error = why;
        return false;
    }
    const QString name = QString::fromStdString(path);
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket that answers belongs to a running program, which keeps it; a
    // socket file left by a program that ended without closing it is taken
    // over. (Listening would replace even a live one, so ask first.)
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            if (error) *error = "another arena program serves this folder";
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        if (error) *error = server_->errorString().toStdString();
        return false;
    }
    path_ = path;
    connect(server_, &QLocalServer::newConnection, this, &LinkServer::accept);
    return true;
}

void LinkServer::accept() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        if (!samePeerUser(static_cast<int>(s->socketDescriptor()))) {
            s->abort();
            delete s;
            continue;
        }
        clients_[s] = Client{};
        s->setReadBufferSize(static_cast<qint64>(linkMaxRequest) + 1);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] { drop(s); });
        write(s, QByteArray(linkGreeting) + '\n');
    }
}

void LinkServer::readFrom(QLocalSocket* s) {
    QPointer<QLocalSocket> alive(s);
    while (alive && clients_.count(s) && requests_.size() < maxQueued) {
        Client& c = clients_[s];
        const qint64 room = static_cast<qint64>(linkMaxRequest) + 1 - c.input.size();
        if (room > 0) c.input += s->read(room);
        const qsizetype lf = c.input.indexOf('\n');
        if (lf < 0) {
            if (static_cast<size_t>(c.input.size()) > linkMaxRequest) {
                write(s, "ERR request too long\n");
                if (alive) drop(s);
            }
            return;
        }
        QByteArray line = c.input.left(lf);
        c.input.remove(0, lf + 1);
        if (line.endsWith('\r')) line.chop(1);
        requests_.push_back(Request{alive, std::move(line)});
        if (!drainPosted_) {
            drainPosted_ = true;
            QMetaObject::invokeMethod(this, &LinkServer::drain, Qt::QueuedConnection);
        }
    }
}

void LinkServer::drain() {
    drainPosted_ = false;
    // A command runs the event queue; requests that arrive meanwhile join
    // this loop rather than running inside the command.
    if (draining_) return;
    draining_ = true;
    while (!requests_.empty()) {
        Request r = std::move(requests_.front());
        requests_.pop_front();
        handle(r.from, r.line);  // a client that went away still had its say
    }
    draining_ = false;
    // Clients held back while the queue was full.
    std::vector<QPointer<QLocalSocket>> waiting;
    for (auto& [s, c] : clients_)
        if (s->bytesAvailable() > 0 || c.input.contains('\n')) waiting.emplace_back(s);
    for (const auto& s : waiting)
        if (s && requests_.size() < maxQueued) readFrom(s);
}

void LinkServer::handle(QLocalSocket* s, const QByteArray& line) {
    if (line.startsWith("POKE ") || line == "POKE") {
        const std::string text = unescapeLinkText(std::string_view(line.constData(), line.size()).substr(
            line.size() > 4 ? 5 : 4));
        write(s, "OK\n");
        if (s && clients_.count(s) && s->state() == QLocalSocket::ConnectedState) s->flush();
        link_.setText(text);
    } else if (line == "READ") {
        write(s, "TEXT " + QByteArray::fromStdString(escapeLinkText(link_.text())) + '\n');
    } else if (line == "ADVISE") {
        if (s && clients_.count(s)) clients_[s].advise = true;
        write(s, "OK\n");
    } else {
        write(s, "ERR unknown request\n");
    }
}

void LinkServer::write(QLocalSocket* s, const QByteArray& data) {
    if (!s || !clients_.count(s)) return;
    s->write(data);
    s->flush();
    if (static_cast<size_t>(s->bytesToWrite()) > linkMaxPending) drop(s);  // it does not read
}

void LinkServer::drop(QLocalSocket* s) {
    auto it = clients_.find(s);
    if (it == clients_.end()) return;
    clients_.erase(it);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

void LinkServer::announce(const std::string& text) {
    const QByteArray line = "TEXT " + QByteArray::fromStdString(escapeLinkText(text)) + '\n';
    std::vector<QLocalSocket*> advised;
    for (auto& [s, c] : clients_)
        if (c.advise) advised.push_back(s);
    for (QLocalSocket* s : advised) write(s, line);
}

}  // namespace gorvik
