// gorvik-link: sets, reads and watches the remote command text of a running
// arena program of this user, found by its program's folder.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStringDecoder>

#include "options/options.h"
#include "options/program_folder.h"
#include "remote/link_protocol.h"
#include "remote/link_server.h"

namespace {

// The request and its text, as the command line names them.
struct Request {
    std::string folder;
    bool raw = false;
    std::vector<std::string> words;  // "poke" TEXT, "read" or "watch"
};

gorvik::options::Spec linkSpec(Request& r) {
    gorvik::options::Spec spec;
    spec.program = "gorvik-link";
    spec.usage =
        "Usage: gorvik-link [options] poke TEXT\n"
        "       gorvik-link [options] read\n"
        "       gorvik-link [options] watch\n"
        "Talks to the arena program (gorvik, window or --headless) of this user whose\n"
        "program's folder is DIR: default $GORVIK_HOME, else the user's data folder.\n"
        "\n"
        "  poke TEXT   sets the remote command text; a changed text runs as a command:\n"
        "              ADDROBOT path, SETTEAM n, ARENA n, GAMECOUNT n, BEGINMATCH,\n"
        "              ENDMATCH, MINIMIZE, EXIT (any case)\n"
        "  read        prints the current text (after a match: the results)\n"
        "  watch       prints every new text as it is set, until interrupted\n";
    spec.options = {
        gorvik::options::text("--folder", "DIR", "the arena program's folder", r.folder, "a folder name"),
        gorvik::options::flag("--raw", "prints each text as one line, with \\\\, \\r and \\n escapes", r.raw),
    };
    // Options stand before the request: the text after poke is taken as it is.
    spec.optionsBeforeOperands = true;
    spec.operand = [&r](const std::string& word) {
        r.words.push_back(word);
        return std::string();
    };
    spec.notes =
        "Exit status: 0 done, 1 no arena program is running for the folder (or it went\n"
        "away), 2 bad command line.\n";
    return spec;
}

// The checks of the request's words.
std::string checkRequest(const Request& r) {
    if (r.words.empty()) return "no request given";
    const std::string& request = r.words[0];
    if (request != "poke" && request != "read" && request != "watch") return "unknown request '" + request + "'";
    const size_t words = request == "poke" ? 2 : 1;
    if (r.words.size() < words) return "poke needs the text to set";
    if (r.words.size() > words) return "unexpected argument '" + r.words[words] + "' (quote a text with blanks)";
    return {};
}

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
    const std::vector<std::string> args(argv + 1, argv + argc);
    Request r;
    const gorvik::options::Spec spec = linkSpec(r);
    gorvik::options::Result parsed = gorvik::options::parse(spec, args);
    if (parsed.outcome == gorvik::options::Outcome::run) {
        parsed.error = checkRequest(r);
        if (!parsed.error.empty()) parsed.outcome = gorvik::options::Outcome::error;
    }
    if (const int status = gorvik::options::answer(spec, parsed, std::cout, std::cerr); status >= 0) return status;
    const std::string request = r.words[0];
    const std::string text = request == "poke" ? r.words[1] : std::string();
    const bool raw = r.raw;

    QCoreApplication::setApplicationName("gorvik");
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    const std::string folder = gorvik::programFolder(r.folder);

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
