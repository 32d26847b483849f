// gorvik-link: sets, reads and watches the remote command text of a running
// arena program of this user, found by its program's folder.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>

#include "remote/link_protocol.h"
#include "remote/link_server.h"

namespace {

const char* usage =
    "Usage: gorvik-link [--folder DIR] [--raw] poke TEXT\n"
    "       gorvik-link [--folder DIR] [--raw] read\n"
    "       gorvik-link [--folder DIR] [--raw] watch\n"
    "Talks to the arena program (gorvik, window or --headless) of this user whose\n"
    "program's folder is DIR: default $GORVIK_HOME, else the user's data folder.\n"
    "\n"
    "  poke TEXT   sets the remote command text; a changed text runs as a command:\n"
    "              ADDROBOT path, SETTEAM n, ARENA n, GAMECOUNT n, BEGINMATCH,\n"
    "              ENDMATCH, MINIMIZE, EXIT (any case)\n"
    "  read        prints the current text (after a match: the results)\n"
    "  watch       prints every new text as it is set, until interrupted\n"
    "  --raw       prints each text as one line, with \\\\, \\r and \\n escapes\n"
    "\n"
    "Exit status: 0 done, 1 no arena program is running for the folder (or it went\n"
    "away), 2 bad command line.\n";

struct Link {
    QLocalSocket socket;
    QByteArray buffer;

    // The next line from the server, without its LF; false when the
    // connection has ended.
    bool line(QByteArray& out, int timeoutMs) {
        for (;;) {
            const qsizetype lf = buffer.indexOf('\n');
            if (lf >= 0) {
                out = buffer.left(lf);
                buffer.remove(0, lf + 1);
                return true;
            }
            if (buffer.size() > (1 << 24)) return false;
            if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) return false;
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs)) {
                if (socket.bytesAvailable() == 0) return false;
            }
            buffer += socket.readAll();
        }
    }
    bool send(const QByteArray& request) {
        socket.write(request + '\n');
        return socket.waitForBytesWritten(5000) || socket.bytesToWrite() == 0;
    }
};

// Text for the terminal: CR LF becomes LF; bytes that are not UTF-8 are read
// as Latin-1, the arena program's 8-bit text.
std::string forTerminal(const std::string& text) {
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8(QByteArray::fromStdString(lf));  // decoding sets hasError
    if (!utf8.hasError()) return lf;
    return QString::fromLatin1(QByteArray::fromStdString(lf)).toStdString();
}

void show(const QByteArray& escaped, bool raw) {
    if (raw) {
        std::cout << escaped.toStdString() << "\n";
    } else {
        std::string text = forTerminal(gorvik::unescapeLinkText(escaped.toStdString()));
        if (text.empty() || text.back() != '\n') text += '\n';
        std::cout << text;
    }
    std::cout.flush();
}

int fail(const std::string& message, int status) {
    std::cerr << "gorvik-link: " << message << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder;
    bool raw = false;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << usage;
            return 0;
        } else if (args[i] == "--folder") {
            if (i + 1 >= args.size()) return fail("--folder needs a folder\n\n" + std::string(usage), 2);
            folder = args[++i];
        } else if (args[i] == "--raw") {
            raw = true;
        } else {
            break;
        }
    }
    if (i >= args.size()) return fail("no request given\n\n" + std::string(usage), 2);
    const std::string request = args[i++];
    std::string text;
    if (request == "poke") {
        if (i >= args.size()) return fail("poke needs the text to set", 2);
        text = args[i++];
    } else if (request != "read" && request != "watch") {
        return fail("unknown request '" + request + "'\n\n" + usage, 2);
    }
    if (i < args.size()) return fail("unexpected argument '" + args[i] + "' (quote a text with blanks)", 2);

    QCoreApplication::setApplicationName("gorvik");
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    if (folder.empty())
        if (const char* home = std::getenv("GORVIK_HOME"); home && *home) folder = home;
    if (folder.empty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();

    std::string path, error;
    const std::string nobody = "no arena program is running for the folder " + folder;
    if (!gorvik::linkSocketPath(folder, false, path, error)) return fail(nobody + " (" + error + ")", 1);
    Link link;
    link.socket.connectToServer(QString::fromStdString(path));
    if (!link.socket.waitForConnected(5000)) return fail(nobody, 1);
    if (!gorvik::samePeerUser(static_cast<int>(link.socket.socketDescriptor())))
        return fail(path + " is served by another user; refusing to talk to it", 1);
    QByteArray line;
    if (!link.line(line, 5000) || line != gorvik::linkGreeting)
        return fail(path + " does not speak the link protocol", 1);

    if (request == "poke") {
        if (!link.send("POKE " + QByteArray::fromStdString(gorvik::escapeLinkText(text))) || !link.line(line, 30000) ||
            line != "OK")
            return fail("the arena program did not take the text", 1);
        return 0;
    }
    if (request == "read") {
        if (!link.send("READ") || !link.line(line, 30000) || !line.startsWith("TEXT "))
            return fail("the arena program did not answer", 1);
        show(line.mid(5), raw);
        return 0;
    }
    if (!link.send("ADVISE") || !link.line(line, 30000) || line != "OK")
        return fail("the arena program did not answer", 1);
    while (link.line(line, -1))
        if (line.startsWith("TEXT ")) show(line.mid(5), raw);
    return fail("the arena program has closed the link", 0);
}
