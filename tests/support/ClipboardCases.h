// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// What a user's clipboard may hold when they paste: each case fills the
// clipboard and says which text a text box should take from it (empty: the
// box stays as it was).
namespace fixtures {

struct ClipboardCase {
    const char* name;
    std::function<void(QClipboard&)> fill;
    QString text;
};

// Four megabytes of sleeve lines: far more than any sleeve, as when a whole
// web page or a log was copied.
inline QString veryLongText()
{
    QString line = QStringLiteral("A1 A Title Of Some Length 3:45\n");
    return line.repeated(4 * 1024 * 1024 / line.size());
}

inline std::vector<ClipboardCase> clipboardCases()
{
    return {
        {"nothing", [](QClipboard& c) { c.clear(); }, QString()},
        {"no format at all", [](QClipboard& c) { c.setMimeData(new QMimeData); }, QString()},
        {"a picture",
         [](QClipboard& c) {
             QImage picture(40, 30, QImage::Format_RGB32);
             picture.fill(QColor(200, 30, 30));
             c.setImage(picture);
         },
         QString()},
        {"a file list",
         [](QClipboard& c) {
             auto* files = new QMimeData;
             files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/cover.jpg")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/Track 1.wav"))});
             c.setMimeData(files);
         },
         QString()},
        {"rich text",
         [](QClipboard& c) {
             auto* rich = new QMimeData;
             rich->setHtml(QStringLiteral("<ol><li><b>A1</b> Song 3:05</li></ol>"));
             rich->setText(QStringLiteral("A1 Song 3:05"));
             c.setMimeData(rich);
         },
         QStringLiteral("A1 Song 3:05")},
        {"text with Windows line ends", [](QClipboard& c) { c.setText(QStringLiteral("A1 One 3:00\r\nA2 Two 4:00")); },
         QStringLiteral("A1 One 3:00\nA2 Two 4:00")},
        {"very long text", [](QClipboard& c) { c.setText(veryLongText()); }, veryLongText()},
    };
}

} // namespace fixtures
