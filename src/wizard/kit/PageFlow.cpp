// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/PageFlow.h"

#include <QPushButton>
#include <QWidget>

void PageFlow::setFrame(std::map<Page, QWidget*> panels, QPushButton* back, QPushButton* next, QPushButton* cancel)
{
    panels_ = std::move(panels);
    back_ = back;
    next_ = next;
    cancel_ = cancel;
}

void PageFlow::attach(Page page, WizardPage& owner) { owners_[page] = &owner; }

WizardPage* PageFlow::owner(Page page) const
{
    auto it = owners_.find(page);
    return it == owners_.end() ? nullptr : it->second;
}

QWidget* PageFlow::panel(int index) const
{
    auto it = panels_.find(Page(index));
    return it == panels_.end() ? nullptr : it->second;
}

bool PageFlow::showing(Page page) const
{
    QWidget* p = panel(page);
    return current() == page && p && !p->isHidden();
}

void PageFlow::hideAll()
{
    for (auto& [page, frame] : panels_)
        frame->hide();
}

int PageFlow::visiblePanel() const
{
    int found = -1;
    for (const auto& [page, frame] : panels_) {
        if (!frame->isHidden()) {
            if (found != -1)
                return -1;
            found = int(page);
        }
    }
    return found;
}

void PageFlow::go(Page to)
{
    if (WizardPage* from = owner(current()))
        from->leaving(current(), to);
    if (WizardPage* target = owner(to))
        target->entering(to);
    switchTo(to);
}

void PageFlow::show(Page to)
{
    if (WizardPage* from = owner(current()))
        from->leaving(current(), to);
    switchTo(to);
}

void PageFlow::switchTo(Page to)
{
    showAlone(to);
    w_.CurrentScreen = std::int16_t(to);
    refreshButtons();
}

void PageFlow::showAlone(Page page)
{
    for (auto& [other, frame] : panels_) {
        if (other != page)
            frame->hide();
    }
    if (QWidget* p = panel(page))
        p->show();
}

void PageFlow::hold(Page page)
{
    showAlone(page);
    w_.CurrentScreen = std::int16_t(page);
    apply(PageButtons{});
}

void PageFlow::refreshButtons()
{
    if (WizardPage* page = owner(current()))
        apply(page->buttons(current()));
}

void PageFlow::apply(const PageButtons& buttons)
{
    if (!back_)
        return;
    back_->setEnabled(buttons.back);
    next_->setEnabled(buttons.next);
    cancel_->setText(buttons.cancelStops ? QStringLiteral("Stop") : QStringLiteral("Cancel"));
    cancel_->setEnabled(buttons.cancel);
}

bool PageFlow::validate(Page page)
{
    WizardPage* p = owner(page);
    return !p || p->validate(page);
}

void PageFlow::focusInput(Page page)
{
    if (WizardPage* p = owner(page))
        p->focusInput(page);
}
