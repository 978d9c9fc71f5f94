// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether every text of a window shows whole in its control: the labels,
// links, button captions, check boxes and group titles, hidden ones too (they
// show in other states of the window). For the programs whose tests link Qt
// Widgets; the base of the test support itself does not.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace textfit {

inline QString describe(const QWidget* w, const QString& text, QSize need, QSize has)
{
    // Most controls have no object name; the nearest named parent (a page's
    // panel) says where the text is.
    QString name = w->objectName();
    for (const QWidget* up = w->parentWidget(); name.isEmpty() && up; up = up->parentWidget())
        if (!up->objectName().isEmpty())
            name = QStringLiteral("in %1").arg(up->objectName());
    return QStringLiteral("%1 %2 \"%3\" needs %4 x %5 pixels, has %6 x %7")
        .arg(QString::fromLatin1(w->metaObject()->className()), name, text)
        .arg(need.width())
        .arg(need.height())
        .arg(has.width())
        .arg(has.height());
}

// A label's text: one line no wider or taller than the label, or a wrapped
// text whose longest word fits its width and whose lines fit its height.
inline void checkLabel(const QLabel* label, QStringList& out)
{
    if (label->text().isEmpty())
        return;
    QSize need = label->sizeHint();
    if (label->wordWrap())
        need = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
    if (need.width() > label->width() || need.height() > label->height())
        out << describe(label, label->text(), need, label->size());
}

// A push button's caption (and icon) within the room its frame leaves.
inline void checkPushButton(const QPushButton* button, QStringList& out)
{
    if (button->text().isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    QSize need = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        need.rwidth() += button->iconSize().width() + 4;
    if (need.width() > room.width() || need.height() > room.height())
        out << describe(button, button->text(), need, room.size());
}

// A check box or radio button: its indicator, the gap and the text.
inline void checkIndicatorButton(const QAbstractButton* button, QStringList& out)
{
    const QSize need = button->sizeHint();
    if (need.width() > button->width() || need.height() > button->height())
        out << describe(button, button->text(), need, button->size());
}

// A group box's title, within the box's width.
inline void checkGroupBox(const QGroupBox* box, QStringList& out)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | (box->isCheckable() ? QStyle::SC_GroupBoxCheckBox : QStyle::SC_None);
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    const QSize need = box->fontMetrics().size(Qt::TextShowMnemonic, box->title());
    if (label.left() + need.width() > box->width() || need.height() > label.height() + 1)
        out << describe(box, box->title(), QSize(label.left() + need.width(), need.height()), box->size());
}

// Which controls are looked at: all of them where each has its fixed place
// (hidden ones show in other states), or only those shown where a layout
// places them (a hidden one has no place of its own until it shows).
enum class Controls { All, Shown };

// Every text under `root` (and its own) that does not show whole.
inline QStringList cutTexts(const QWidget* root, Controls which = Controls::All)
{
    QStringList out;
    QList<const QWidget*> all{root};
    for (const QWidget* w : root->findChildren<QWidget*>())
        all << w;
    for (const QWidget* w : all) {
        if (which == Controls::Shown && w != root && !w->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<const QLabel*>(w))
            checkLabel(label, out);
        else if (auto* push = qobject_cast<const QPushButton*>(w))
            checkPushButton(push, out);
        else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
            checkIndicatorButton(static_cast<const QAbstractButton*>(w), out);
        else if (auto* box = qobject_cast<const QGroupBox*>(w))
            checkGroupBox(box, out);
    }
    return out;
}

} // namespace textfit
