// A client of the local command channel for tests: connects, reads the
// greeting, asks and reads lines, waiting with a generous time-out.
#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QTest>

#include <string>

#include "remote/link_protocol.h"

namespace gorvik::test {

struct LinkClient {
    static constexpr int timeoutMs = 20000;
    QLocalSocket s;
    QByteArray buf;

    bool open(const std::string& path) {
        s.connectToServer(QString::fromStdString(path));
        if (!QTest::qWaitFor([&] { return s.state() == QLocalSocket::ConnectedState; }, timeoutMs)) return false;
        return line() == linkGreeting;
    }
    // The next line from the server, or "<none>".
    QByteArray line() {
        (void)QTest::qWaitFor(
            [&] {
                buf += s.readAll();
                return buf.contains('\n') || s.state() != QLocalSocket::ConnectedState;
            },
            timeoutMs);
        buf += s.readAll();
        const qsizetype lf = buf.indexOf('\n');
        if (lf < 0) return "<none>";
        QByteArray l = buf.left(lf);
        buf.remove(0, lf + 1);
        return l;
    }
    // Sends a request without waiting for its answer (e.g. from inside a
    // running match).
    void post(const QByteArray& request) {
        s.write(request + '\n');
        s.flush();
    }
    QByteArray ask(const QByteArray& request) {
        post(request);
        return line();
    }
    bool closed() {
        return QTest::qWaitFor([&] { return s.state() == QLocalSocket::UnconnectedState; }, timeoutMs);
    }
};

}  // namespace gorvik::test
