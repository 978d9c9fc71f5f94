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

    void lblHelpBasic_Click();
    void lblCableHelp_Click();
    void lblCableHelp2_Click();
    void lblChkUpdate_Click();
    void lblSuggestFeature_Click();

    LinkLabel* lblHelpBasic = nullptr;
    LinkLabel* lblChkUpdate = nullptr;
    LinkLabel* lblSuggestFeature = nullptr;
    LinkLabel* lblCableHelp = nullptr;
    LinkLabel* lblCableHelp2 = nullptr;

private:
    Wizard& wz_;
    QLabel* lblVer_ = nullptr;
};

} // namespace app
