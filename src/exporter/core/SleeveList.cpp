// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/SleeveList.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace exporter {

namespace {

// A length at the end of the line: "3:45", "(4:10)", "[1:02:03]", after a
// dash, a tab or blanks.
const QRegularExpression& lengthAtEnd()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?:^|\s+|\s*[-–—]\s*)[(\[]?(?:(\d{1,2}):)?(\d{1,3}):([0-5]\d)[)\]]?\s*$)"));
    return re;
}

// The position at the start: "A1", "B2.", "a3)", "1.", "12 ", "1 -".
const QRegularExpression& positionAtStart()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:([A-Da-d])(\d{1,2})|(\d{1,3}))(?:[.):]|\s*[-–—])?\s+)"));
    return re;
}

// "Side A", "SIDE B:", "Side 2" (the second side is B).
const QRegularExpression& sideHeading()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*side\s+([A-Da-d]|[1-4]|one|two|three|four)\s*[:.]?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString sideFromHeading(const QString& word)
{
    static const QStringList numbers
        = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")};
    const QString w = word.toLower();
    if (w.size() == 1 && w[0] >= u'1' && w[0] <= u'4')
        return QString(QChar(u'A' + (w[0].unicode() - u'1')));
    if (const qsizetype i = numbers.indexOf(w); i >= 0)
        return QString(QChar(u'A' + int(i)));
    return w.toUpper();
}

} // namespace

QString SleeveTrack::label() const
{
    if (position <= 0)
        return side;
    return side + QString::number(position);
}

std::optional<SleeveTrack> parseSleeveLine(const QString& line)
{
    QString rest = line.trimmed();
    if (rest.isEmpty() || sideHeading().match(rest).hasMatch())
        return std::nullopt;
    SleeveTrack t;
    if (const auto m = lengthAtEnd().match(rest); m.hasMatch() && m.capturedStart() > 0) {
        const int hours = m.captured(1).toInt();
        t.seconds = hours * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
        rest = rest.left(m.capturedStart()).trimmed();
    }
    // A position with nothing after it names no track.
    static const QRegularExpression bare(QStringLiteral(R"(^(?:[A-Da-d]\d{1,2}|\d{1,3})[.):]?$)"));
    if (bare.match(rest).hasMatch())
        return std::nullopt;
    if (const auto m = positionAtStart().match(rest); m.hasMatch() && m.capturedEnd() < rest.size()) {
        if (m.capturedLength(1) > 0) {
            t.side = m.captured(1).toUpper();
            t.position = m.captured(2).toInt();
        } else {
            t.position = m.captured(3).toInt();
        }
        rest = rest.mid(m.capturedEnd()).trimmed();
    }
    // Sleeves print a dash between title and length ("Title - 3:45") and
    // some copies leave one at the end of a title.
    while (rest.endsWith(u'-') || rest.endsWith(u'–') || rest.endsWith(u'—'))
        rest = rest.chopped(1).trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    t.title = rest;
    return t;
}

std::vector<SleeveTrack> parseSleeveList(const QString& text)
{
    std::vector<SleeveTrack> out;
    QString side;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (const auto m = sideHeading().match(line.trimmed()); m.hasMatch()) {
            side = sideFromHeading(m.captured(1));
            continue;
        }
        auto t = parseSleeveLine(line);
        if (!t)
            continue;
        if (t->side.isEmpty() && t->position > 0)
            t->side = side;
        out.push_back(*t);
    }
    return out;
}

std::optional<QString> decodeSleeveText(const QByteArray& bytes, QString* error)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral("The track list is not UTF-8 text; save it as UTF-8 and try again.");
        return std::nullopt;
    }
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text;
}

} // namespace exporter
