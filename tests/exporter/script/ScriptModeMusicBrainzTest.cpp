// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ExporterFixtures.h"
#include "support/FixtureServer.h"
#include "support/MusicBrainzFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

fixtures::ProgramRun runWithServer(const QStringList& args, const QString& config, const QString& cache)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_CACHE_HOME", cache);
    return fixtures::runOutputProgram(args, env);
}

} // namespace

TEST(MusicBrainzScript, LookupUsesTheOnlyFittingRecordAndOtherwiseSaysWhyAndKeepsThePlaylistNames)
{
    QTemporaryDir temp;
    const QString config = temp.filePath("config");
    QDir().mkpath(config + "/spoolwright");
    FixtureServer server;
    {
        QFile ini(config + "/spoolwright/settings.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[MusicBrainz]\nServiceAddress=" + server.url().toString().toUtf8()
                  + "\nCoverArtAddress=" + server.url().toString().toUtf8() + "\n");
    }
    struct Case {
        const char* label;
        const char* fixtureName;
        const char* says;
        QStringList names;
    };
    const Case cases[] = {
        {"one fits",
         "toc-one.json",
         "Look-up: using The Examples - Night Songs",
         {"01 - Morning.flac", "02 - Noon.flac", "03 - Evening.flac"}},
        {"two fit",
         "toc-candidates.json",
         "Look-up: 2 records fit these lengths, so none was chosen",
         {"01 - Track 1.flac", "02 - Track 2.flac", "03 - Track 3.flac"}},
        {"none",
         "toc-none.json",
         "Look-up: no record with these 3 track lengths was found",
         {"01 - Track 1.flac", "02 - Track 2.flac", "03 - Track 3.flac"}},
        {"refused",
         "error-503.json",
         "Look-up: MusicBrainz is busy (HTTP 503)",
         {"01 - Track 1.flac", "02 - Track 2.flac", "03 - Track 3.flac"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = temp.filePath(QStringLiteral("rec%1").arg(n));
        QDir().mkpath(folder);
        const fixtures::Recording rec
            = fixtures::makeRecording(folder, "Tape", {"Track 1", "Track 2", "Track 3"}, 900000);
        const QByteArray body = fixtures::musicBrainzAnswer(c.fixtureName);
        const int status = QByteArray(c.fixtureName).startsWith("error") ? 503 : 200;
        server.answer = [&](const QUrl&) { return FixtureServer::Reply{status, body}; };
        const QString library = temp.filePath(QStringLiteral("lib%1").arg(n++));
        const fixtures::ProgramRun r = runWithServer({"--to", library, "--lookup", rec.playlist}, config,
                                                     temp.filePath(QStringLiteral("cache%1").arg(n)));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        EXPECT_EQ(fixtures::filesIn(library), c.names);
    }
    const QUrl last(server.requests.back().target);
    EXPECT_EQ(last.path(), "/ws/2/discid/-");
    EXPECT_TRUE(QUrlQuery(last).queryItemValue("toc", QUrl::FullyDecoded).startsWith("1+3+"));
}
