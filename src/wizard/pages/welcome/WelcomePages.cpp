// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/welcome/WelcomePages.h"

#include "core/common/Helpers.h"
#include "platform/widgets/HelpViewer.h"
#include "wizard/kit/Artwork.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/PageKit.h"

namespace app {

WelcomePages::WelcomePages(Wizard& wz) : wz_(wz)
{
    QWidget* p0 = wz.flow.panel(Page::Welcome);
    auto* lblWelcome
        = makeLabel(p0, QStringLiteral("Welcome to") + QString(18, u' ') + QStringLiteral("Kelvane™ Spoolwright™!"),
                    240, 360, 4500, 900);
    QFont f = lblWelcome->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    lblWelcome->setFont(f);
    lblVer_ = makeLabel(p0, QString(), 240, 1320, 4500, 300, false);
    QLabel* label6
        = makeLabel(p0, QStringLiteral("For step-by-step instructions, click "), 240, 1920, 4500, 300, false);
    lblHelpBasic = makeHelpLink(wz, p0, QStringLiteral("Basic Walkthrough."), 2, 2940, 1920, 1800, 300);
    // The link ends the sentence: it goes where the sentence's words end in
    // the font in use, which no fixed place can know.
    continueLine(label6, lblHelpBasic, 4740);
    makeLabel(p0, QStringLiteral("To continue, click Next."), 240, 2520, 4500, 300, false);
    lblChkUpdate = new LinkLabel(QStringLiteral("&Check for Update"), p0);
    placeTw(lblChkUpdate, 240, 4080, 2000, 300);
    lblChkUpdate->onClick = [this] { lblChkUpdate_Click(); };
    lblSuggestFeature = new LinkLabel(QStringLiteral("&Suggest a Feature"), p0);
    placeTw(lblSuggestFeature, 2640, 4080, 2100, 300);
    lblSuggestFeature->onClick = [this] { lblSuggestFeature_Click(); };

    QWidget* p5 = wz.flow.panel(Page::CableHookup);
    makeTitle(p5, QStringLiteral("Cable Hookup"));
    auto* picture = new QLabel(p5);
    placeTw(picture, 240, 840, 2700, 2100);
    picture->setPixmap(hookupPicture(picture->size()));
    makeLabel(p5, QStringLiteral("Connect your tape player to your computer."), 3060, 840, 1800, 1200);
    lblCableHelp2 = makeHelpLink(wz, p5, QStringLiteral("Click here for help."), 3, 3060, 2160, 1800, 300);
    lblCableHelp = makeHelpLink(wz, p5, QStringLiteral("More Information"), 3, 240, 3240, 2400, 300);
    makeLabel(p5, QStringLiteral("To continue, click Next."), 240, 3720, 4500, 300, false);

    wz.flow.attach(Page::Welcome, *this);
    wz.flow.attach(Page::CableHookup, *this);
}

PageButtons WelcomePages::buttons(Page page) const { return {page != Page::Welcome, true, true}; }

void WelcomePages::showBasicHelp() { wz_.s.help.showTopic(wz_.HelpFile, 2); }
void WelcomePages::showCableHelp() { wz_.s.help.showTopic(wz_.HelpFile, 3); }

void WelcomePages::openDownloadPage()
{
    app::RunFile(wz_.s.shell, wz_.web.DownloadPageAddress, QStringLiteral("Open"), QString(), QString(), 0);
}

void WelcomePages::openSuggestionPage()
{
    app::RunFile(wz_.s.shell, wz_.web.SuggestionPageAddress, QStringLiteral("Open"), QString(), QString(), 0);
}

} // namespace app
