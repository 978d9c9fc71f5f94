#include "setup/RecordOptionsPage.h"

#include "app/HelpLinks.h"
#include "app/PageKit.h"

#include <QComboBox>
#include <QLineEdit>

namespace setup {

RecordOptionsPage::RecordOptionsPage(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.host.fraScreen(1);
    app::makeTitle(p, QStringLiteral("Record Options"));
    app::makeLabel(p, QStringLiteral("Recording From:"), 240, 720, 4500, 300, false);
    cboRecordFrom = new QComboBox(p);
    app::placeTw(cboRecordFrom, 240, 1020, 4500, 330);
    txtCustom = new QLineEdit(QStringLiteral("15"), p);
    app::placeTw(txtCustom, 1440, 1440, 600, 300);
    txtCustom->hide();
    app::makeLabel(p, QStringLiteral("Hard Disk space requirements"), 240, 1920, 4500, 300, false);
    app::makeLabel(p, QStringLiteral("To record, click Next."), 240, 3840, 4500, 300, false);
    app::makeHelpLink(wz, p, QStringLiteral("More Information"), 5, 240, 4200, 2400, 300);
}

void RecordOptionsPage::LoadRecordTimes() {}
float RecordOptionsPage::GetRecordTime(const QString&) { return 0; }
float RecordOptionsPage::GetSplitTime(const QString&) { return 0; }

} // namespace setup
