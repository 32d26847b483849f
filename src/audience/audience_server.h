// The audience server: plain text clients (telnet, nc) connect over TCP,
// receive the match log as it is written, chat under a name, fetch files from
// the program's folder and, unless "Block telnet cmds" is on, send the remote
// commands. Protocol: docs/protocols.md.
//
// Connections take the slots 0..100 in order and a slot is never used twice,
// so 101 connections are served over the life of the program; later ones are
// closed at once. No Qt Widgets here: the window and the headless runner both
// own one and route Platform::audienceSend to send().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

#include "options/defaults.h"

class QTcpServer;
class QTcpSocket;

namespace gorvik {

struct World;

class AudienceServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = defaultAudiencePort;
    // A client's received text that is not yet a handled line: beyond this
    // the client is disconnected.
    static constexpr size_t defaultMaxInput = 64 * 1024;
    // Bytes waiting to go out to one client (log lines, not yet read): beyond
    // this the client is dropped.
    static constexpr size_t defaultMaxPending = 1024 * 1024;
    // Requested files waiting to be sent to one client; later requests get
    // no reply.
    static constexpr size_t maxQueuedFiles = 4;
    // Lines of one client read but not yet handled.
    static constexpr int maxQueuedLines = 8;
    // A chat line is logged up to this many characters (with "..." when cut),
    // and a client's lines are logged at most `chatLines` in `chatWindowMs`;
    // the others are not logged (the client is told, once per window).
    struct ChatLimits {
        size_t maxLine = 200;
        int lines = 10;
        int windowMs = 10000;
    };

    explicit AudienceServer(World& w, QObject* parent = nullptr);
    ~AudienceServer() override;

    // Where each received line goes as a remote command (the link's
    // setText), unless blockTelnet is on.
    void setCommandSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
    // Starts listening; false when the port is taken or not allowed. Port 0
    // takes any free port (see port()).
    bool listen(quint16 port = defaultPort, const QHostAddress& address = QHostAddress::Any);
    bool isListening() const;
    quint16 port() const;
    std::string errorString() const;

    // Sends a log text (already ended by CR LF) to connection `slot`:
    // Platform::audienceSend. A slot not in use is skipped.
    void send(int slot, const std::string& text);

    // Connections accepted so far (the next slot).
    int acceptedCount() const { return nextClientSlot_; }
    const std::string& clientName(int slot) const { return slots_.at(slot).name; }
    // Bytes waiting to go out to `slot`.
    size_t pendingOutput(int slot) const;
    void setChatLimits(ChatLimits limits) { chat_ = limits; }
    void setLimits(size_t maxInput, size_t maxPending) {
        maxInput_ = maxInput;
        maxPending_ = maxPending;
    }

signals:
    // A slot's connection has ended (closed by the client, or dropped).
    void closed(int slot);

private:
    struct Out {
        std::string bytes;
        int fd = -1;  // a requested file being sent, read in pieces
    };
    struct Slot {
        QTcpSocket* sock = nullptr;
        std::string input;
        std::string name;
        std::deque<Out> queue;
        size_t queued = 0;  // bytes in queue
        int files = 0;      // files in queue
        int queuedLines = 0;  // lines waiting in the event queue
        bool pumping = false;
        QElapsedTimer chatWindow;  // since the window of chatLines began
        int chatLines = 0;         // lines logged in the window
        bool toldTooFast = false;
    };

    void accept();
    void arrived(int slot);
    void handleLine(int slot, std::string line);
    // Whether slot's next chat line may be logged now.
    bool chatAllowed(int slot);
    void sendFile(int slot, const std::string& name);
    void pump(int slot);
    void markClosed(int slot);
    void drop(int slot);
    void failed(int slot);
    bool inUse(int slot) const;

    World& w_;
    QTcpServer* server_ = nullptr;
    std::array<Slot, 101> slots_;
    int nextClientSlot_ = 0;
    std::function<void(const std::string&)> sink_;
    size_t maxInput_ = defaultMaxInput;
    size_t maxPending_ = defaultMaxPending;
    ChatLimits chat_;
    std::vector<char> readBuf_;
};

// Opens the file `name` directly in `folder` for reading: a regular file
// with no other name (no hard link), not through a symbolic link, not "."
// or "..". -1 otherwise.
int openFolderFile(const std::string& folder, const std::string& name);

}  // namespace gorvik
