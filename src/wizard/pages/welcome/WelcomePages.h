// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "wizard/kit/Wizard.h"

class QLabel;

namespace app {

class LinkLabel;

// The Welcome page (0) and the Cable Hookup page (5), with their help and web
// links.
class WelcomePages : public WizardPage {
public:
    explicit WelcomePages(Wizard& wz);

    // There is no way back from the Welcome page.
    PageButtons buttons(Page page) const override;

    QLabel* lblVer() const { return lblVer_; }

    // The wizard's handler names, which the links and the tests call: each
    // forwards to the method that does the work.
    void lblHelpBasic_Click() { showBasicHelp(); }
    void lblCableHelp_Click() { showCableHelp(); }
    void lblCableHelp2_Click() { showCableHelp(); }
    void lblChkUpdate_Click() { openDownloadPage(); }
    void lblSuggestFeature_Click() { openSuggestionPage(); }

    LinkLabel* lblHelpBasic = nullptr;
    LinkLabel* lblChkUpdate = nullptr;
    LinkLabel* lblSuggestFeature = nullptr;
    LinkLabel* lblCableHelp = nullptr;
    LinkLabel* lblCableHelp2 = nullptr;

private:
    // The help's walkthrough and its cable hookup topic.
    void showBasicHelp();
    void showCableHelp();
    // The web pages to download a newer version and to suggest a feature.
    void openDownloadPage();
    void openSuggestionPage();

    Wizard& wz_;
    QLabel* lblVer_ = nullptr;
};

} // namespace app
