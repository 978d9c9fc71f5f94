// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The track list as printed on a sleeve, pasted or read from a file, one
// track a line: "A1 Title 3:45", "B2. Title (4:10)", "1. Title - 3:45" or
// just "Title".
namespace exporter {

struct SleeveTrack {
    QString side;     // "A".."D", upper case; empty when the line has none
    int position = 0; // the number printed; 0 when none
    QString title;
    int seconds = -1; // the printed length; -1 when none

    // "A1", "3" or empty: the position as the sleeve prints it.
    QString label() const;
    bool operator==(const SleeveTrack&) const = default;
};

// One line; nothing for a line with no title (blank, or a "Side B" heading).
std::optional<SleeveTrack> parseSleeveLine(const QString& line);

// Every track line of a text, in order. A "Side B" heading gives its letter
// to the numbered lines under it that have none of their own.
std::vector<SleeveTrack> parseSleeveList(const QString& text);

// A track list file's text: UTF-8 (with or without a byte order mark).
// Anything else is refused with a sentence for the user, since guessing the
// encoding would put wrong letters into every title.
std::optional<QString> decodeSleeveText(const QByteArray& bytes, QString* error);

} // namespace exporter
