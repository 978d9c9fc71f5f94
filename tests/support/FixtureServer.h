// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <vector>

// A small HTTP server on 127.0.0.1 for the look-up tests: it answers each GET
// with what `answer` gives for its path and query, and notes every request
// with the time it came in. It runs on the test's own event loop.
class FixtureServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool silent = false;   // never answer: a server that hangs
        QByteArray location{}; // a redirect's target
    };
    struct Request {
        QString target; // path and query, as sent
        QByteArray userAgent;
        qint64 atMs = 0;
    };

    std::function<Reply(const QUrl& target)> answer = [](const QUrl&) { return Reply{404, "{}"}; };
    std::vector<Request> requests;

    FixtureServer()
    {
        clock_.start();
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    void close() { server_.close(); }

private:
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request r;
        r.target = QString::fromLatin1(first.value(1));
        r.atMs = clock_.elapsed();
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                r.userAgent = line.mid(11).trimmed();
        }
        requests.push_back(r);
        const Reply reply = answer(QUrl(r.target));
        if (reply.silent)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fixture\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        if (!reply.location.isEmpty())
            out += "Location: " + reply.location + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QElapsedTimer clock_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};
