// The local end of the remote command channel: other programs of the same
// user on this machine set the link text ("poke"), read it back and wait for
// its changes ("advise") over a local socket named after the program's
// folder. Protocol: docs/protocols.md.
#pragma once

#include <deque>
#include <map>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

namespace gorvik {

class RemoteLink;

class LinkServer : public QObject {
    Q_OBJECT
public:
    explicit LinkServer(RemoteLink& link, QObject* parent = nullptr);
    ~LinkServer() override;

    // Starts listening for the program's folder `folder`. False, with a
    // reason in `error`, when another program already serves that folder or
    // the socket cannot be made; the program then runs without the channel.
    bool listen(const std::string& folder, std::string* error = nullptr);
    bool listening() const;
    const std::string& socketPath() const { return path_; }
    int clientCount() const { return static_cast<int>(clients_.size()); }

    // Requests read but not yet handled. Beyond this many, clients are not
    // read until the queue has been worked off.
    static constexpr size_t maxQueued = 64;

private:
    struct Client {
        QByteArray input;
        bool advise = false;
    };
    void accept();
    struct Request {
        QPointer<QLocalSocket> from;
        QByteArray line;
    };
    void readFrom(QLocalSocket* s);
    void drain();
    void handle(QLocalSocket* s, const QByteArray& line);
    void write(QLocalSocket* s, const QByteArray& data);
    void drop(QLocalSocket* s);
    void announce(const std::string& text);

    RemoteLink& link_;
    int listener_ = -1;
    QLocalServer* server_ = nullptr;
    std::string path_;
    std::map<QLocalSocket*, Client> clients_;
    // Requests run from the event queue, never inside a socket's own signal:
    // a command may show a window or run the event queue, where the client
    // can go away and its socket be deleted.
    std::deque<Request> requests_;
    bool drainPosted_ = false;
    bool draining_ = false;
};

// Whether the process at the other end of a connected local socket runs as
// this process's user.
bool samePeerUser(int fd);

}  // namespace gorvik
