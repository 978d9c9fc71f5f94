#include "recording/RecordingRun.h"

#include "app/PageKit.h"

namespace recording {

RecordingRun::RecordingRun(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.host.fraScreen(2);
    app::makeTitle(p, QStringLiteral("Recording"));
    app::makeLabel(p, QStringLiteral("Recording"), 240, 720, 4500, 300, false);
    lblRecStatus = app::makeLabel(p, QString(), 240, 3600, 4500, 300, false);
}

void RecordingRun::Page1Next() {}
void RecordingRun::CloseRecording() {}
void RecordingRun::LoadRecording() {}

} // namespace recording
