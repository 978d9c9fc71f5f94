#include "app/FirstRun.h"

namespace app {

void FirstRun::run()
{
    // The legal notice and the welcome question come with the notice dialog.
    (void)wz_;
}

} // namespace app
