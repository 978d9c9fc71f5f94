// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

// The MusicBrainz answers the output program's tests are served, as the
// service sends them (tests/exporter/musicbrainz/).
namespace fixtures {

inline QByteArray musicBrainzAnswer(const char* name)
{
    QFile f(QStringLiteral(SPOOLWRIGHT_SOURCE_DIR "/tests/exporter/musicbrainz/%1").arg(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The lengths of the vinyl release in the answers, as a recording cut a
// little differently would measure them.
inline const std::vector<double> kCut = {20.4, 20.6, 20.3};

} // namespace fixtures
