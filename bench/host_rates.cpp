// SPDX-License-Identifier: GPL-3.0-or-later
// The host's own rates, measured before the figures so that any figure can
// be judged on whatever machine printed it: how fast a cached file is read
// and copied, what one small read of a new page costs (the drawing's unit of
// work) one call at a time and in batches, and what processor it is. Prints
// "name: value" lines, each the median of three rounds.

#include "BenchCommon.h"

#include "core/common/FileIo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr qint64 FileBytes = 512LL << 20;
constexpr int Pieces = 30000; // as many as the waveform's columns
constexpr int Rounds = 3;

bool writeNoise(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::vector<char> block(1 << 20);
    quint32 x = 1;
    for (char& c : block) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    for (qint64 left = FileBytes; left > 0; left -= qint64(block.size()))
        if (f.write(block.data(), qint64(block.size())) != qint64(block.size()))
            return false;
    return true;
}

// Seconds to read the file through, 1 MiB at a time.
double readSeconds(const QString& path)
{
    QElapsedTimer t;
    t.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {}
    ::close(fd);
    return t.nsecsElapsed() / 1e9;
}

double cpSeconds(const QString& from, const QString& to)
{
    QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    char cp[] = "cp";
    char* argv[] = {cp, a.data(), b.data(), nullptr};
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = t.nsecsElapsed() / 1e9;
    QFile::remove(to);
    return s;
}

// Microseconds per 4-byte read, each on a page of its own, the whole file
// spread over the pieces: one positioned read each, or batched.
double pieceMicroseconds(const QString& path, bool batched)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<std::int64_t> offsets(Pieces);
    for (int i = 0; i < Pieces; ++i)
        offsets[size_t(i)] = FileBytes / Pieces * i + 44;
    std::vector<unsigned char> out(size_t(Pieces) * 4);
    QElapsedTimer t;
    t.start();
    if (batched) {
        common::readPiecesAt(fd, offsets.data(), offsets.size(), out.data(), 4);
    } else {
        for (int i = 0; i < Pieces; ++i)
            if (::pread(fd, out.data() + 4 * i, 4, off_t(offsets[size_t(i)])) != 4)
                break;
    }
    const double us = t.nsecsElapsed() / 1e3 / Pieces;
    ::close(fd);
    return us;
}

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown";
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("noise.bin"));
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    if (!writeNoise(path))
        return 1;
    readSeconds(path); // into the page cache

    std::vector<double> reads, cps, pread, batched;
    for (int round = 0; round < Rounds; ++round) {
        reads.push_back(readSeconds(path));
        cps.push_back(cpSeconds(path, copy));
        pread.push_back(pieceMicroseconds(path, false));
        batched.push_back(pieceMicroseconds(path, true));
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    const double gb = double(FileBytes) / 1e9;
    std::printf("host_cpu_model: %s\n", cpuModel().c_str());
    std::printf("host_cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("host_load_1min: %.2f\n", load[0]);
    std::printf("host_cached_read_gb_per_s: %.2f\n", gb / bench::median(reads));
    std::printf("host_cp_gb_per_s: %.2f\n", gb / bench::median(cps));
    std::printf("host_pread_new_page_us: %.2f\n", bench::median(pread));
    std::printf("host_batched_read_new_page_us: %.2f\n", bench::median(batched));
    return 0;
}
