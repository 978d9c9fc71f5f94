// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Settings.h"

#include "core/common/UserPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace common {

WebSettings WebSettings::defaults()
{
    WebSettings s;
    s.RegistrationPageAddress = QStringLiteral("https://www.kelvane.com/register/index.asp");
    s.DownloadPageAddress = QStringLiteral("https://www.kelvane.com/spoolwright/download.htm");
    s.SuggestionPageAddress = QStringLiteral("https://www.kelvane.com/support/suggest.htm");
    return s;
}

WebSettings WebSettings::load(const QString& programFolder)
{
    WebSettings s = defaults();
    auto override = [&programFolder](const char* key, QString& address) {
        const QString text = settingText(programFolder, QLatin1String(key));
        if (!text.isEmpty())
            address = text;
    };
    override("Web/RegistrationPageAddress", s.RegistrationPageAddress);
    override("Web/DownloadPageAddress", s.DownloadPageAddress);
    override("Web/SuggestionPageAddress", s.SuggestionPageAddress);
    return s;
}

QString serviceAddress(const QString& programFolder, const char* key, const QString& fallback)
{
    const QString text = settingText(programFolder, QLatin1String(key));
    return text.isEmpty() ? fallback : text;
}

bool folderIsWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".spoolwright-probe-XXXXXX")));
    return probe.open(); // removed again when `probe` goes
}

QString configFolderFor(const QString& programFolder)
{
    if (folderIsWritable(programFolder))
        return programFolder;
    QString user = userConfigFolder();
    if (!user.isEmpty() && QDir().mkpath(user) && folderIsWritable(user))
        return user;
    return programFolder;
}

} // namespace common
