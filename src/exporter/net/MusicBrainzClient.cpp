// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/net/MusicBrainzClient.h"

#include "core/common/Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <utility>

namespace exporter::musicbrainz {

namespace {

// Answers change as people edit the database; a month old is still good
// enough to name the tracks of an old record.
constexpr qint64 kCacheDays = 30;
// An answer bigger than this is not a list of releases.
constexpr qint64 kLargestAnswer = qint64(16) * 1024 * 1024;

const QString kUnreadable = QStringLiteral("MusicBrainz sent an answer that cannot be read.");

} // namespace

QString networkErrorText(int networkError, int httpStatus)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("MusicBrainz did not answer within 10 seconds; try again later.");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: return QStringLiteral("MusicBrainz could not be reached: no network.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("MusicBrainz could not be reached: the connection was refused.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("MusicBrainz could not be reached safely: the secure connection failed.");
    default: break;
    }
    if (httpStatus == 503)
        return QStringLiteral("MusicBrainz is busy (HTTP 503); try again in a moment.");
    if (httpStatus > 0)
        return QStringLiteral("MusicBrainz refused the look-up (HTTP %1).").arg(httpStatus);
    return QStringLiteral("MusicBrainz could not be reached.");
}

ClientSettings defaultClientSettings(const QString& programFolder)
{
    ClientSettings s;
    s.service = QUrl(
        common::serviceAddress(programFolder, "MusicBrainz/ServiceAddress", QStringLiteral("https://musicbrainz.org")));
    s.coverArt = QUrl(common::serviceAddress(programFolder, "MusicBrainz/CoverArtAddress",
                                             QStringLiteral("https://coverartarchive.org")));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        s.cacheFolder = QDir(cache).filePath(QStringLiteral("spoolwright/musicbrainz"));
    // The service asks every client to say who it is and where to reach its makers.
    s.userAgent = QStringLiteral("Spoolwright/%1.%2 ( https://www.kelvane.com/spoolwright/ )")
                      .arg(SPOOLWRIGHT_VERSION_MAJOR)
                      .arg(SPOOLWRIGHT_VERSION_MINOR);
    return s;
}

Client::Client(ClientSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), network_(new QNetworkAccessManager(this))
{
}

Client::~Client() = default;

QUrl Client::serviceUrl(const QString& path, const QList<std::pair<QString, QString>>& query) const
{
    QUrl url = settings_.service;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    QUrlQuery q;
    for (const auto& [key, value] : query)
        q.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(q);
    return url;
}

void Client::lookUpByLengths(const std::vector<double>& seconds, AnswerHandler done)
{
    const QString toc = tableOfContents(seconds);
    if (toc.isEmpty()) {
        done(Answer{true, {}, {}});
        return;
    }
    const QUrl url = serviceUrl(QStringLiteral("/ws/2/discid/-"),
                                {{QStringLiteral("toc"), toc},
                                 {QStringLiteral("media-format"), QStringLiteral("all")},
                                 {QStringLiteral("inc"), QStringLiteral("artist-credits recordings")},
                                 {QStringLiteral("fmt"), QStringLiteral("json")}});
    const QString key = QStringLiteral("toc ") + toc;
    get(url, key, [this, done = std::move(done), key](const QByteArray& body, const QString& error, int status) {
        // No medium with these lengths is a "not found", not a failure.
        answerWith(body, error, status, done, key, true);
    });
}

void Client::search(const QString& album, const QString& artist, int tracks, AnswerHandler done)
{
    const QString query = searchQuery(album, artist, tracks);
    const QUrl url = serviceUrl(QStringLiteral("/ws/2/release"), {{QStringLiteral("query"), query},
                                                                  {QStringLiteral("limit"), QStringLiteral("25")},
                                                                  {QStringLiteral("fmt"), QStringLiteral("json")}});
    const QString key = QStringLiteral("query ") + query;
    get(url, key, [this, done = std::move(done), key](const QByteArray& body, const QString& error, int status) {
        answerWith(body, error, status, done, key, false);
    });
}

void Client::fetchRelease(const QString& id, AnswerHandler done)
{
    const QUrl url = serviceUrl(QStringLiteral("/ws/2/release/") + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                                {{QStringLiteral("inc"), QStringLiteral("artist-credits recordings")},
                                 {QStringLiteral("fmt"), QStringLiteral("json")}});
    const QString key = QStringLiteral("release ") + id;
    get(url, key, [this, done = std::move(done), key](const QByteArray& body, const QString& error, int status) {
        answerWith(body, error, status, done, key, false);
    });
}

void Client::fetchCover(const QString& releaseId, std::function<void(const QByteArray&, const QString&)> done)
{
    QUrl url = settings_.coverArt;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + QStringLiteral("/release/") + releaseId + QStringLiteral("/front"));
    const QString key = QStringLiteral("cover ") + releaseId;
    get(url, key, [this, done = std::move(done), key](const QByteArray& body, const QString& error, int status) {
        if (status == 404) {
            done({}, QStringLiteral("The Cover Art Archive has no front cover for this release."));
            return;
        }
        if (!error.isEmpty()) {
            done({}, QString(error).replace(QStringLiteral("MusicBrainz"), QStringLiteral("The Cover Art Archive")));
            return;
        }
        if (!cachePath(key).isEmpty()) {
            QSaveFile f(cachePath(key));
            if (f.open(QIODevice::WriteOnly) && f.write(body) == body.size())
                f.commit();
        }
        done(body, QString());
    });
}

void Client::answerWith(const QByteArray& body, const QString& error, int status, const AnswerHandler& done,
                        const QString& cacheKey, bool emptyOnNotFound)
{
    if (emptyOnNotFound && status == 404) {
        done(Answer{true, {}, {}});
        return;
    }
    if (!error.isEmpty()) {
        done(Answer{false, {}, error});
        return;
    }
    const Answer answer = parseReleases(body);
    // Only answers that read well are kept: a broken one is asked for again.
    if (answer.ok && !cachePath(cacheKey).isEmpty()) {
        QDir().mkpath(QFileInfo(cachePath(cacheKey)).path());
        QSaveFile f(cachePath(cacheKey));
        if (f.open(QIODevice::WriteOnly) && f.write(body) == body.size())
            f.commit();
    }
    done(answer);
}

QString Client::cachePath(const QString& key) const
{
    if (settings_.cacheFolder.isEmpty() || key.isEmpty())
        return QString();
    // The address is part of the key: another server's answers are another's.
    const QByteArray id = (settings_.service.toString() + u'\n' + key).toUtf8();
    return QDir(settings_.cacheFolder)
        .filePath(QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex()));
}

void Client::get(const QUrl& url, const QString& cacheKey, BodyHandler done)
{
    if (const QString path = cachePath(cacheKey); !path.isEmpty()) {
        const QFileInfo info(path);
        if (info.isFile() && info.lastModified().daysTo(QDateTime::currentDateTime()) < kCacheDays) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray body = f.readAll();
                // Answered from the event loop like a real reply, so callers
                // see one order of events whether or not it was cached.
                QTimer::singleShot(0, this, [done, body] { done(body, QString(), 200); });
                return;
            }
        }
    }
    queue_.push_back({url, cacheKey, std::move(done)});
    pump();
}

void Client::pump()
{
    if (busy_ || queue_.empty())
        return;
    const qint64 wait = lastStart_.isValid() ? settings_.spacingMs - lastStart_.elapsed() : 0;
    if (wait > 0) {
        busy_ = true;
        QTimer::singleShot(int(wait), this, [this] {
            busy_ = false;
            pump();
        });
        return;
    }
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    send(std::move(p));
}

void Client::send(Pending p)
{
    busy_ = true;
    lastStart_.start();
    ++sent_;
    QNetworkRequest request(p.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, settings_.userAgent);
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(settings_.timeoutMs);
    QNetworkReply* reply = network_->get(request);
    // Refuse to read an endless answer into memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kLargestAnswer)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, p = std::move(p)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        QString error;
        if (reply->error() != QNetworkReply::NoError)
            error = networkErrorText(reply->error(), status);
        else if (status != 200)
            error = networkErrorText(QNetworkReply::NoError, status);
        busy_ = false;
        p.done(body, error, status);
        pump();
    });
}

} // namespace exporter::musicbrainz
