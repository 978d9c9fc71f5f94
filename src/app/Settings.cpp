#include "app/Settings.h"
#include "app/ServiceAddress.h"

#include "common/Helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <functional>

namespace app {

WebSettings WebSettings::defaults()
{
    WebSettings s;
    s.RegistrationPageAddress = QStringLiteral("https://www.kelvane.com/register/index.asp");
    s.DownloadPageAddress = QStringLiteral("https://www.kelvane.com/spoolwright/download.htm");
    s.SuggestionPageAddress = QStringLiteral("https://www.kelvane.com/support/suggest.htm");
    return s;
}

namespace {

// One address from an ini file. QSettings reads an unquoted value with a
// comma in it as a list; an address is one text, so the list is joined again.
void override(QSettings& ini, const char* key, QString& address)
{
    const QVariant value = ini.value(QLatin1String(key));
    if (!value.isValid())
        return;
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                   : value.toString().trimmed();
    if (!text.isEmpty())
        address = text;
}

// Calls `apply` with "settings.ini" beside the program, then with the user's
// own, for those that exist: the user's word comes last and wins.
void forEachSettingsFile(const QString& programFolder, const std::function<void(QSettings&)>& apply)
{
    QStringList paths{common::AddBackslash(programFolder) + QStringLiteral("settings.ini")};
    const QString user = userConfigFolder();
    if (!user.isEmpty())
        paths.append(common::AddBackslash(user) + QStringLiteral("settings.ini"));
    for (const QString& path : paths) {
        if (!common::FileExists(path))
            continue;
        QSettings ini(path, QSettings::IniFormat);
        apply(ini);
    }
}

} // namespace

WebSettings WebSettings::load(const QString& programFolder)
{
    WebSettings s = defaults();
    forEachSettingsFile(programFolder, [&s](QSettings& ini) {
        override(ini, "Web/RegistrationPageAddress", s.RegistrationPageAddress);
        override(ini, "Web/DownloadPageAddress", s.DownloadPageAddress);
        override(ini, "Web/SuggestionPageAddress", s.SuggestionPageAddress);
    });
    return s;
}

QString serviceAddress(const QString& programFolder, const char* key, const QString& fallback)
{
    QString address = fallback;
    forEachSettingsFile(programFolder, [&](QSettings& ini) { override(ini, key, address); });
    return address;
}

QString userConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QStringLiteral("spoolwright"));
}

bool folderIsWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".spoolwright-probe-XXXXXX")));
    return probe.open();   // removed again when `probe` goes
}

QString configFolderFor(const QString& programFolder)
{
    if (folderIsWritable(programFolder))
        return programFolder;
    const QString user = userConfigFolder();
    if (!user.isEmpty() && QDir().mkpath(user) && folderIsWritable(user))
        return user;
    return programFolder;
}

} // namespace app
