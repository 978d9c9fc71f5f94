// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two colour schemes the program must read well in: Qt's own light one,
// and a dark one as the desktops' dark themes give it (the colours of KDE
// Plasma's Breeze Dark).
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>

namespace schemes {

inline QPalette light()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette pal = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    return pal;
}

inline QPalette dark()
{
    const QColor window(49, 54, 59), base(35, 38, 41), text(252, 252, 252), button(49, 54, 59);
    QPalette pal(text, button, button.lighter(130), button.darker(150), button.darker(120), text, text, base, window);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Highlight, QColor(61, 174, 233));
    pal.setColor(QPalette::HighlightedText, text);
    pal.setColor(QPalette::Link, QColor(41, 128, 185));
    pal.setColor(QPalette::ToolTipBase, window);
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::PlaceholderText, QColor(161, 169, 177));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, QColor(110, 113, 117));
    return pal;
}

// The look a screenshot tool is asked for on its command line, after the
// output folder: a point size for the application's font, then "dark".
inline void applyFromArguments(int argc, char** argv)
{
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSizeF(std::atof(argv[2]));
        QApplication::setFont(font);
    }
    if (argc > 3 && QLatin1String(argv[3]) == QLatin1String("dark"))
        QApplication::setPalette(dark());
}

} // namespace schemes
