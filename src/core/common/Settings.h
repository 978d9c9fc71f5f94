// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace common {

// The maker's web addresses. They are settings: the built-in defaults live in
// WebSettings::defaults() alone, and each can be overridden without
// rebuilding by a "settings.ini" (see load()).
struct WebSettings {
    QString RegistrationPageAddress;
    QString DownloadPageAddress;
    QString SuggestionPageAddress;

    static WebSettings defaults();
    // The defaults, overridden key by key by "settings.ini" beside the
    // program, then by "settings.ini" in the user's configuration folder,
    // where present. The keys are Web/RegistrationPageAddress,
    // Web/DownloadPageAddress and Web/SuggestionPageAddress; an empty value
    // keeps the address it would replace.
    static WebSettings load(const QString& programFolder);
};

// True when a file can be created in `folder` right now. It is tried, not
// guessed from permission bits: root passes those everywhere, while a
// read-only mount refuses even root.
bool folderIsWritable(const QString& folder);

// Where the program keeps its own small files ("register.txt", "mixer.txt"):
// the program folder while it can be written; an installed program's folder
// usually cannot, and then the user's configuration folder (created when
// missing) keeps them, so the first-run notice and the chosen source are
// still remembered. When neither can be written it stays the program folder.
QString configFolderFor(const QString& programFolder);

// The address of an outside web service the program uses, such as
// "MusicBrainz/ServiceAddress": `fallback` (the official address), overridden
// by the same "settings.ini" files, in the same order, as WebSettings::load.
QString serviceAddress(const QString& programFolder, const char* key, const QString& fallback);

} // namespace common
