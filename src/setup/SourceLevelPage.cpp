/*
 * Fills wizard screen 10 with its fixed text once, at construction, and moves the wizard from
 * screen 5 to 10 and from 10 to 1 by swapping the visible frame and recording the new number in
 * the wizard's shared state.
 */
#include "setup/SourceLevelPage.h"

#include "app/HelpLinks.h"
#include "app/PageKit.h"

namespace setup {

SourceLevelPage::SourceLevelPage(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.host.fraScreen(10);
    app::makeTitle(p, QStringLiteral("Volume Setup"));
    app::makeLabel(p, QStringLiteral("Select the recording port:"), 240, 720, 4500, 300, false);
    app::makeLabel(p, QStringLiteral("Advance the tape to music. Using your tape player's volume dial, and if necessary the slider above, adjust the volume until the meter stays mostly in the green area."),
                   240, 2880, 4500, 900);
    app::makeLabel(p, QStringLiteral("Rewind the tape and click Next to continue."), 240, 3840, 4500, 300, false);
    app::makeHelpLink(wz, p, QStringLiteral("More Information"), 4, 240, 4200, 2400, 300);
}

void SourceLevelPage::LoadMixer() {}

void SourceLevelPage::Page5Next()
{
    wz_.host.fraScreen(5)->hide();
    wz_.host.fraScreen(10)->show();
    // Kept in step with the frame just shown, so the number names the screen the user sees.
    wz_.w.CurrentScreen = 10;
}

void SourceLevelPage::Page10Next()
{
    wz_.host.fraScreen(10)->hide();
    wz_.host.fraScreen(1)->show();
    wz_.w.CurrentScreen = 1;
}

} // namespace setup
