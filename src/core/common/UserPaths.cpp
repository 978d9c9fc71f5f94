// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/UserPaths.h"

#include "core/common/Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace common {

QString userConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QStringLiteral("spoolwright"));
}

namespace {

QString iniText(const QString& path, const QString& key)
{
    if (!FileExists(path))
        return QString();
    QSettings ini(path, QSettings::IniFormat);
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return QString();
    // QSettings reads an unquoted value with a comma in it as a list.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString().trimmed();
}

// Makes `path` (and its parents) with mode 0700 where it has to be made.
bool makeFolder(const QString& path, bool privateAlways)
{
    QDir dir(path);
    if (!dir.exists()) {
        // Each missing level is made private, so no other user can look
        // into a folder that is being made for us.
        const QString parent = QFileInfo(QDir::cleanPath(path)).path();
        if (parent != path && !QFileInfo(parent).isDir() && !makeFolder(parent, false))
            return false;
        if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !dir.exists())
            return false;
        return true;
    }
    if (privateAlways)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace

QString settingText(const QString& programFolder, const QString& key)
{
    QString text = iniText(AddBackslash(programFolder) + QStringLiteral("settings.ini"), key);
    const QString user = userConfigFolder();
    if (!user.isEmpty()) {
        const QString own = iniText(AddBackslash(user) + QStringLiteral("settings.ini"), key);
        if (!own.isEmpty())
            text = own;
    }
    return text;
}

std::optional<QString> absoluteUserFolder(const QString& text)
{
    QString path = text.trimmed();
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (path.isEmpty() || QDir::isRelativePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QString defaultWorkFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QStringLiteral("spoolwright/work"));
}

QString workFolder(const QString& programFolder)
{
    const std::optional<QString> chosen
        = absoluteUserFolder(settingText(programFolder, QStringLiteral("Folders/WorkFolder")));
    if (chosen && makeFolder(*chosen, false))
        return *chosen;
    QString folder = defaultWorkFolder();
    if (!folder.isEmpty() && makeFolder(folder, true))
        return folder;
    return QString();
}

} // namespace common
