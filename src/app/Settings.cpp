#include "app/Settings.h"

#include "common/Helpers.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace app {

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
    auto apply = [&s](const QString& path) {
        if (!common::FileExists(path))
            return;
        QSettings ini(path, QSettings::IniFormat);
        s.RegistrationPageAddress = ini.value(QStringLiteral("Web/RegistrationPageAddress"), s.RegistrationPageAddress).toString();
        s.DownloadPageAddress = ini.value(QStringLiteral("Web/DownloadPageAddress"), s.DownloadPageAddress).toString();
        s.SuggestionPageAddress = ini.value(QStringLiteral("Web/SuggestionPageAddress"), s.SuggestionPageAddress).toString();
    };
    apply(common::AddBackslash(programFolder) + QStringLiteral("settings.ini"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        apply(QDir(config).filePath(QStringLiteral("spoolwright/settings.ini")));
    return s;
}

} // namespace app
