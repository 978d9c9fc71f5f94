// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/common/SharedState.h"

#include <cstdint>
#include <map>

class QPushButton;
class QWidget;

// The wizard's pages. A page's value is the index of its panel and what
// WindowState::CurrentScreen holds while it shows. The values are not in the
// order the user meets the pages (PageOrder is): the handlers are named after
// them (Page1Next, Page11Next), and the crash tests' driver reports them.
enum class Page : std::int16_t {
    Welcome = 0,
    RecordOptions = 1,
    Recording = 2,
    SplittingTracks = 3,
    Tracks = 4,
    CableHookup = 5,
    VolumeSetup = 10,
    Waveform = 11,
};

// The pages in the order the user meets them.
inline constexpr Page PageOrder[] = {Page::Welcome,   Page::CableHookup, Page::VolumeSetup,     Page::RecordOptions,
                                     Page::Recording, Page::Waveform,    Page::SplittingTracks, Page::Tracks};

// What Back, Next and Cancel offer while a page shows.
struct PageButtons {
    bool back = false;
    bool next = false;
    bool cancel = false;
    // Cancel reads "Stop": it ends the run on the page, not the wizard.
    bool cancelStops = false;
};

// What the flow asks of a page, after the manner of QWizardPage. A class that
// holds two pages answers for both; `page` says which is meant.
class WizardPage {
public:
    virtual ~WizardPage() = default;
    // The buttons while `page` shows. Asked each time it becomes the current
    // page, and again when the page says its answer changed
    // (PageFlow::refreshButtons).
    virtual PageButtons buttons(Page page) const = 0;
    // PageFlow::go is about to show `page`; the page being left still shows,
    // so long preparation (drawing a recording) happens behind it.
    virtual void entering(Page page) { (void)page; }
    // Whether Next may leave `page`. A page that refuses has told the user
    // why and put the focus where the fault is.
    virtual bool validate(Page page)
    {
        (void)page;
        return true;
    }
    // `page` is about to give way to `next`.
    virtual void leaving(Page page, Page next)
    {
        (void)page;
        (void)next;
    }
    // Puts the focus where the user mends what kept Next from going on, when
    // a later step than the page's own validation refused it.
    virtual void focusInput(Page page) { (void)page; }
};

// The one owner of the page flow: which page shows, which is current, and
// what Back, Next and Cancel offer. Pages change pages only through it, and
// ask each other only through it (validate, focusInput).
class PageFlow {
public:
    explicit PageFlow(WindowState& w) : w_(w) {}
    PageFlow(const PageFlow&) = delete;
    PageFlow& operator=(const PageFlow&) = delete;

    // The window hands over the page panels and the button strip it built.
    void setFrame(std::map<Page, QWidget*> panels, QPushButton* back, QPushButton* next, QPushButton* cancel);
    // The class that answers for `page`.
    void attach(Page page, WizardPage& owner);

    // The current page: WindowState::CurrentScreen.
    Page current() const { return Page(w_.CurrentScreen); }
    // `page` is the current page and its panel shows.
    bool showing(Page page) const;
    // The panel of page `index`; null for an index that is no page.
    QWidget* panel(int index) const;
    QWidget* panel(Page page) const { return panel(int(page)); }
    void hideAll();
    // The index of the one visible panel, or -1 when not exactly one shows.
    int visiblePanel() const;

    // Forward to `to`: the current page is left, `to` prepared (entering),
    // then shown alone as the current page with its buttons.
    void go(Page to);
    // To `to` as it was left (Back, or a step that failed): the current page
    // is left and `to` shown with its buttons, without preparing it again.
    void show(Page to);
    // Long work that nothing may interrupt (a run being closed, a recording
    // being analysed and drawn): `page` shows alone as the current page,
    // every button is off and Cancel reads "Cancel".
    void hold(Page page);
    // Applies the current page's buttons again, after its answer changed.
    void refreshButtons();

    bool validate(Page page);
    void focusInput(Page page);

private:
    WizardPage* owner(Page page) const;
    void switchTo(Page to);
    void showAlone(Page page);
    void apply(const PageButtons& buttons);

    WindowState& w_;
    std::map<Page, QWidget*> panels_;
    std::map<Page, WizardPage*> owners_;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
