// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/PageFlow.h"
#include "support/Printing.h"

#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// A page that logs what the flow asks of it, and which panels show when it
// is asked.
struct LoggingPage : WizardPage {
    QStringList* log = nullptr;
    std::map<Page, QWidget*>* panels = nullptr;
    PageButtons answer{true, true, true};
    bool valid = true;

    static QString name(Page p) { return QString::number(int(p)); }
    QString visible() const
    {
        QStringList shown;
        for (auto& [page, panel] : *panels)
            if (!panel->isHidden())
                shown << name(page);
        return shown.join(u'+');
    }

    PageButtons buttons(Page) const override { return answer; }
    void entering(Page p) override { *log << "entering " + name(p) + " over " + visible(); }
    bool validate(Page p) override
    {
        *log << "validate " + name(p);
        return valid;
    }
    void leaving(Page p, Page next) override { *log << "leaving " + name(p) + " for " + name(next); }
    void focusInput(Page p) override { *log << "focus " + name(p); }
};

struct FlowRig {
    FlowRig()
    {
        for (Page p : PageOrder) {
            panels[p] = new QWidget(&window);
            panels[p]->hide();
        }
        flow.setFrame(panels, &back, &next, &cancel);
        for (Page p : {Page::RecordOptions, Page::Recording, Page::Waveform}) {
            pages[p].log = &log;
            pages[p].panels = &panels;
            flow.attach(p, pages[p]);
        }
        pages[Page::Recording].answer = {false, false, true, true};
    }

    struct Strip {
        bool back, next, cancel;
        QString caption;
        bool operator==(const Strip&) const = default;
    };
    Strip strip() const { return {back.isEnabled(), next.isEnabled(), cancel.isEnabled(), cancel.text()}; }

    QWidget window;
    std::map<Page, QWidget*> panels;
    QPushButton back, next, cancel;
    WindowState w;
    PageFlow flow{w};
    std::map<Page, LoggingPage> pages;
    QStringList log;
};

void PrintTo(const FlowRig::Strip& s, std::ostream* os)
{
    *os << s.back << s.next << s.cancel << ' ' << s.caption.toStdString();
}

} // namespace

TEST(PageFlow, GoPreparesBehindTheOldPageShowBringsBackAsLeftHoldLocksTheStrip)
{
    FlowRig rig;
    rig.flow.show(Page::RecordOptions);
    EXPECT_EQ(rig.flow.current(), Page::RecordOptions);
    EXPECT_EQ(rig.flow.visiblePanel(), 1);
    EXPECT_EQ(rig.strip(), (FlowRig::Strip{true, true, true, "Cancel"}));

    // Forward: the page being left is told where to, the new one prepares
    // while the old one still shows, then shows alone with its own buttons.
    rig.log.clear();
    rig.flow.go(Page::Recording);
    EXPECT_EQ(rig.log, (QStringList{"leaving 1 for 2", "entering 2 over 1"}));
    EXPECT_EQ(rig.w.CurrentScreen, 2);
    EXPECT_EQ(rig.flow.visiblePanel(), 2);
    EXPECT_TRUE(rig.flow.showing(Page::Recording));
    EXPECT_EQ(rig.strip(), (FlowRig::Strip{false, false, true, "Stop"}));

    // Long work: the page stays, nothing can be pressed, Stop is Cancel again.
    rig.log.clear();
    rig.flow.hold(Page::Recording);
    EXPECT_TRUE(rig.log.isEmpty());
    EXPECT_EQ(rig.flow.visiblePanel(), 2);
    EXPECT_EQ(rig.strip(), (FlowRig::Strip{false, false, false, "Cancel"}));

    // Back to a page as it was left: it is not prepared again.
    rig.flow.show(Page::RecordOptions);
    EXPECT_EQ(rig.log, (QStringList{"leaving 2 for 1"}));
    EXPECT_EQ(rig.flow.visiblePanel(), 1);
    EXPECT_EQ(rig.strip(), (FlowRig::Strip{true, true, true, "Cancel"}));

    // A held page that had no panel showing (start-up) shows alone.
    rig.flow.hideAll();
    EXPECT_EQ(rig.flow.visiblePanel(), -1);
    EXPECT_FALSE(rig.flow.showing(Page::RecordOptions));
    rig.flow.hold(Page::Recording);
    EXPECT_EQ(rig.flow.visiblePanel(), 2);
    EXPECT_EQ(rig.flow.current(), Page::Recording);
}

TEST(PageFlow, ButtonsFollowTheCurrentPagesAnswerAndQuestionsReachTheirOwnPage)
{
    FlowRig rig;
    rig.flow.show(Page::RecordOptions);

    // A changed answer counts only when asked for, and only for the page
    // that shows.
    rig.pages[Page::RecordOptions].answer.next = false;
    EXPECT_TRUE(rig.next.isEnabled());
    rig.flow.refreshButtons();
    EXPECT_FALSE(rig.next.isEnabled());
    rig.pages[Page::Waveform].answer = {false, true, false};
    rig.flow.refreshButtons();
    EXPECT_FALSE(rig.next.isEnabled());
    EXPECT_TRUE(rig.cancel.isEnabled());

    // Validation and focus go to the page named, whichever page shows; a page
    // nobody answers for has nothing to refuse.
    rig.log.clear();
    rig.pages[Page::Waveform].valid = false;
    EXPECT_FALSE(rig.flow.validate(Page::Waveform));
    EXPECT_TRUE(rig.flow.validate(Page::RecordOptions));
    EXPECT_TRUE(rig.flow.validate(Page::Tracks));
    rig.flow.focusInput(Page::RecordOptions);
    rig.flow.focusInput(Page::Tracks);
    EXPECT_EQ(rig.log, (QStringList{"validate 11", "validate 1", "focus 1"}));

    // The way to a page nobody answers for leaves the buttons as they were.
    rig.flow.go(Page::Tracks);
    EXPECT_EQ(rig.flow.current(), Page::Tracks);
    EXPECT_EQ(rig.flow.visiblePanel(), 4);
    EXPECT_EQ(rig.strip(), (FlowRig::Strip{true, false, true, "Cancel"}));
}
