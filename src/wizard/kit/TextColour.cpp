// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/TextColour.h"

#include "core/common/Contrast.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace app {

namespace {

const char* const WantedProperty = "spoolwrightTextColour";
const char* const WatchName = "spoolwrightPaletteWatch";

void apply(QWidget* w)
{
    const QVariant wanted = w->property(WantedProperty);
    if (!wanted.isValid())
        return;
    const QColor shown = common::readableOn(wanted.value<QColor>(), backgroundBehind(w));
    if (w->palette().color(QPalette::Active, QPalette::WindowText) == shown
        && w->palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    QPalette pal = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, shown);
    w->setPalette(pal);
}

// Works the colour out again when the scheme changes: the background is
// then another, and the shade that read on the old one may not read on it.
class PaletteWatch : public QObject {
public:
    explicit PaletteWatch(QWidget* w) : QObject(w)
    {
        setObjectName(QString::fromLatin1(WatchName));
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
            || event->type() == QEvent::ParentChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

QColor backgroundBehind(const QWidget* w)
{
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    return w->palette().color(QPalette::Window);
}

void setTextColour(QWidget* w, const QColor& wanted)
{
    if (!w->findChild<QObject*>(QString::fromLatin1(WatchName), Qt::FindDirectChildrenOnly))
        new PaletteWatch(w);
    w->setProperty(WantedProperty, wanted);
    apply(w);
}

void clearTextColour(QWidget* w)
{
    if (!w->property(WantedProperty).isValid())
        return;
    w->setProperty(WantedProperty, QVariant());
    w->setPalette(QPalette());
}

} // namespace app
