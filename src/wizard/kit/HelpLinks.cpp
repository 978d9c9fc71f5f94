// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/HelpLinks.h"

#include "core/services/Shell.h"
#include "platform/widgets/HelpViewer.h"
#include "wizard/kit/Twips.h"

namespace app {

LinkLabel* makeHelpLink(Wizard& wz, QWidget* parent, const QString& caption, int context, double left, double top,
                        double width, double height)
{
    auto* label = new LinkLabel(caption, parent);
    placeTw(label, left, top, width, height);
    label->onClick = [&wz, context] { wz.s.help.showTopic(wz.HelpFile, context); };
    return label;
}

void RunFile(platform::Shell& shell, const QString& fileName, const QString& operation, const QString& /*parameters*/,
             const QString& /*directory*/, std::int32_t /*showCommand*/)
{
    shell.open(fileName, operation);
}

} // namespace app
