// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/MusicBrainz.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Talking to the MusicBrainz web service and the Cover Art Archive: one
// request at a time, at most one a second as the service asks, each given up
// after a few seconds, and every good answer kept in the user's cache folder
// so that the same look-up again needs no network.
namespace exporter::musicbrainz {

struct ClientSettings {
    QUrl service;         // "https://musicbrainz.org"
    QUrl coverArt;        // "https://coverartarchive.org"
    QString cacheFolder;  // empty: nothing is kept
    int timeoutMs = 8000; // with the pacing, an answer or a reason within 10 s
    int spacingMs = 1000; // between the starts of two requests
    QString userAgent;    // "Spoolwright/1.1 ( address )"
};

// The defaults: the official addresses (or those of "settings.ini"), the
// user's cache folder and our User-Agent.
ClientSettings defaultClientSettings(const QString& programFolder);

class Client : public QObject {
    Q_OBJECT
public:
    explicit Client(ClientSettings settings, QObject* parent = nullptr);
    ~Client() override;

    using AnswerHandler = std::function<void(const Answer&)>;

    // The releases whose media have these track lengths (fuzzy, all formats).
    void lookUpByLengths(const std::vector<double>& seconds, AnswerHandler done);
    // A text search by album, artist and track count; the answer's releases
    // have no track lists (fetchRelease gives them).
    void search(const QString& album, const QString& artist, int tracks, AnswerHandler done);
    // One release with its media, tracks and artist credits.
    void fetchRelease(const QString& id, AnswerHandler done);
    // The release's front cover from the Cover Art Archive; empty data and a
    // reason when there is none or it cannot be had.
    void fetchCover(const QString& releaseId, std::function<void(const QByteArray& data, const QString& error)> done);

    // Requests that went to the network (not served from the cache).
    int requestsSent() const { return sent_; }
    const ClientSettings& settings() const { return settings_; }

private:
    using BodyHandler = std::function<void(const QByteArray& body, const QString& error, int status)>;
    struct Pending {
        QUrl url;
        QString cacheKey; // empty: not cached
        BodyHandler done;
    };
    void get(const QUrl& url, const QString& cacheKey, BodyHandler done);
    void pump();
    void send(Pending p);
    void answerWith(const QByteArray& body, const QString& error, int status, const AnswerHandler& done,
                    const QString& cacheKey, bool emptyOnNotFound);
    QString cachePath(const QString& key) const;
    QUrl serviceUrl(const QString& path, const QList<std::pair<QString, QString>>& query) const;

    ClientSettings settings_;
    QNetworkAccessManager* network_ = nullptr;
    std::deque<Pending> queue_;
    bool busy_ = false;
    QElapsedTimer lastStart_;
    int sent_ = 0;
};

// The one-line status for a failed request.
QString networkErrorText(int networkError, int httpStatus);

} // namespace exporter::musicbrainz
