#pragma once
#include "app/Twips.h"

#include <QFont>
#include <QLabel>

// Small builders for the fixed controls of the pages, placed in twips.
namespace app {

inline QLabel* makeLabel(QWidget* parent, const QString& text, double left, double top,
                         double width, double height, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    placeTw(label, left, top, width, height);
    return label;
}

// The heading of a page: bold and larger, at the top left of the panel.
inline QLabel* makeTitle(QWidget* parent, const QString& text, double left = 240, double top = 240,
                         double width = 4500)
{
    auto* label = makeLabel(parent, text, left, top, width, 420, false);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.35);
    label->setFont(f);
    return label;
}

} // namespace app
