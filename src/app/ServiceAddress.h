#pragma once
#include <QString>

namespace app {

// The address of an outside web service the program uses, such as
// "MusicBrainz/ServiceAddress": `fallback` (the official address), overridden
// by the same "settings.ini" files, in the same order, as WebSettings::load.
QString serviceAddress(const QString& programFolder, const char* key, const QString& fallback);

} // namespace app
