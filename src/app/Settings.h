#pragma once
#include <QString>

namespace app {

// The maker's web addresses. They are settings: the defaults below can be
// overridden without rebuilding (see Settings.cpp for where from).
struct WebSettings {
    QString RegistrationPageAddress;
    QString DownloadPageAddress;
    QString SuggestionPageAddress;

    static WebSettings defaults();
    // The defaults, overridden by the keys of "settings.ini" beside the
    // program, then by the user's configuration file, where present.
    static WebSettings load(const QString& programFolder);
};

} // namespace app
