// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pulse/PulseMixer.h"
#include "support/SoundServer.h"

#include "support/Printing.h"
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs the same checks on a mixer that has no server, whatever the reason it has none. The handler
// collects each error number in call order, so the final comparison checks both how many errors
// came and which number each carried.
void expectEveryTypeRejected(platform::PulseMixer& mixer)
{
    std::vector<qint32> errors;
    mixer.onMixerError = [&](const QString&, qint32 number) { errors.push_back(number); };
    QElapsedTimer clock;
    clock.start();
    for (qint32 type = 1; type <= 9; ++type)
        mixer.setRecordSource(type);
    // Neither type 0 nor a volume may report an error: the list must hold exactly the nine from
    // the loop.
    mixer.setRecordSource(0);
    mixer.setRecordVolume(70);
    EXPECT_EQ(mixer.recordVolume(), 70); // kept, for the slider to show
    // One limit covers all eleven setter calls, so a mixer that waited for the server again on
    // each call would overrun it.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(errors, std::vector<qint32>(9, platform::Mixer::ErrorNoSuchSource));
    EXPECT_TRUE(mixer.selectedSourceId().isEmpty());
}

} // namespace

TEST(PulseMixerServer, NoServerMeansEveryTypeIsRejectedAtOnce)
{
    QTemporaryDir dir;
    // Nothing creates this socket in the fresh directory, so connecting fails at once instead of
    // timing out.
    const ServerAddress address("unix:" + dir.filePath("no-server").toLocal8Bit());
    QElapsedTimer clock;
    clock.start();
    platform::PulseMixer mixer;
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(mixer.connected());
    expectEveryTypeRejected(mixer);
}

TEST(PulseMixerServer, ServerThatNeverAnswersIsGivenUpAfterTheDeadline)
{
    // A socket that takes connections into its queue and never speaks.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("silent").toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, so that the zeroed addr keeps a terminating null after the copied path.
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Without any accept(), the kernel still completes the connection from the backlog; only the
    // reply is missing.
    ASSERT_EQ(::listen(fd, 4), 0);

    {
        const ServerAddress address("unix:" + path);
        QElapsedTimer clock;
        clock.start();
        platform::PulseMixer mixer;
        const qint64 took = clock.elapsed();
        // The lower bound proves that the constructor really waited for an answer and did not fail
        // early as with a missing socket.
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 3500);
        EXPECT_FALSE(mixer.connected());
        expectEveryTypeRejected(mixer);
    }
    ::close(fd);
}
