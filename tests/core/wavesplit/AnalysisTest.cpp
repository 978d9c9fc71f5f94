// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/wavesplit/Analysis.h"
#include "support/WavFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using wavesplit::AnalysisError;

// The reader only says what went wrong; what the user is told of it is the
// Recording page's (tests/recording/AnalysisTest.cpp).
TEST(Analysis, ReturnsWhyARecordingCannotBeUsed)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.wav"));
    const QString deep = dir.filePath(QStringLiteral("24bit.wav"));
    const QString cut = dir.filePath(QStringLiteral("cut.wav"));
    // Two 16-bit samples make one stereo frame: 4 bytes of sound after a 44-byte header.
    const QByteArray canonical = wavfixture::wav({}, wavfixture::samples16({1, 2}));
    ASSERT_TRUE(wavfixture::writeFile(good, canonical));
    wavfixture::Header deepHeader;
    // Two channels of 3 bytes each give 6, so the header agrees with itself and the six zero bytes
    // below are one whole frame; only the depth is left to refuse.
    deepHeader.blockAlign = 6;
    deepHeader.bits = 24;
    ASSERT_TRUE(wavfixture::writeFile(deep, wavfixture::wav(deepHeader, QByteArray(6, '\0'))));
    // The sample rate ends at byte 28 and the block align starts at byte 32, so 30 bytes keep the
    // rate but lose the block align and bit depth.
    ASSERT_TRUE(wavfixture::writeFile(cut, canonical.left(30)));

    const struct {
        const char* name;
        QString path;
        AnalysisError error;
    } cases[] = {
        {"canonical", good, AnalysisError::None},
        {"24 bits", deep, AnalysisError::BadHeader},
        {"ends in the format", cut, AnalysisError::BadHeader},
        {"missing", dir.filePath(QStringLiteral("missing.wav")), AnalysisError::CannotOpen},
        {"a folder", dir.path(), AnalysisError::CannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFormat raw;
        raw.Valid = true; // as an earlier recording left it
        EXPECT_EQ(wavesplit::analyzeRecording(c.path, raw), c.error);
        // Starting from true proves that a failure clears the flag, so an older recording's format
        // cannot pass for this one's.
        EXPECT_EQ(raw.Valid, c.error == AnalysisError::None);
        // The path is stored even when the analysis fails, also for a file that does not exist.
        EXPECT_EQ(raw.RawSourceFile, c.path);
    }
}
