// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/Kernel.h"

#include "core/common/UserPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cstdio>
#include <unistd.h>

namespace platform {

SystemKernel::SystemKernel() = default;
SystemKernel::~SystemKernel() = default;

QString SystemKernel::programFolder() const { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()); }

QString SystemKernel::tempFolder() const
{
    // Asked each time, so that a changed setting and the disk check agree
    // with where the next recording goes.
    const QString work = common::workFolder(programFolder());
    if (!work.isEmpty())
        return QDir::toNativeSeparators(work);
    // No place of the user's own can be made (no home folder): the system's
    // temporary folder still lets a recording be made.
    const QString path = QDir::tempPath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    return QDir::toNativeSeparators(path);
}

std::optional<DiskSpace> SystemKernel::diskSpace(const QString& folder) const
{
    QStorageInfo info(folder.isEmpty() ? QDir::currentPath() : folder);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    return DiskSpace{info.bytesAvailable(), info.bytesTotal()};
}

bool SystemKernel::createNamedMutex(const QString& name)
{
    // A lock file in the temporary folder stands in for a named mutex. Its
    // result only tells whether this is the first copy running.
    const QString dir = tempFolder().isEmpty() ? QDir::currentPath() : tempFolder();
    mutex_ = std::make_unique<QLockFile>(QDir(dir).filePath(name + ".lock"));
    mutex_->setStaleLockTime(0);
    return mutex_->tryLock(0);
}

bool SystemKernel::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SystemKernel::endNow()
{
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace platform
