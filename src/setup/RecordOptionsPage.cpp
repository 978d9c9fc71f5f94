#include "setup/RecordOptionsPage.h"

#include "app/HelpLinks.h"
#include "app/PageKit.h"

namespace setup {

RecordOptionsPage::RecordOptionsPage(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.host.fraScreen(1);
    app::makeTitle(p, QStringLiteral("Record Options"));
    app::makeLabel(p, QStringLiteral("Recording From:"), 240, 720, 4500, 300, false);
    app::makeLabel(p, QStringLiteral("Hard Disk space requirements"), 240, 1920, 4500, 300, false);
    app::makeLabel(p, QStringLiteral("To record, click Next."), 240, 3840, 4500, 300, false);
    app::makeHelpLink(wz, p, QStringLiteral("More Information"), 5, 240, 4200, 2400, 300);
}

void RecordOptionsPage::LoadRecordTimes() {}

} // namespace setup
