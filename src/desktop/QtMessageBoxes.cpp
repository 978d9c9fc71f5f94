// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

MsgAnswer QtMessageBoxes::show(const MessageRequest& r)
{
    QMessageBox box(parent_);
    // The texts keep their CR LF line breaks; a label wants plain LF.
    QString text = r.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(text);
    box.setWindowTitle(r.title);
    switch (r.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (r.buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(r.defaultButton == MsgAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else if (r.buttons == MsgButtons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(r.defaultButton == MsgAnswer::No       ? QMessageBox::No
                             : r.defaultButton == MsgAnswer::Cancel ? QMessageBox::Cancel
                                                                    : QMessageBox::Yes);
        // Closing the box decides nothing.
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (r.buttons == MsgButtons::YesNo)
        return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    if (r.buttons == MsgButtons::YesNoCancel) {
        return result == QMessageBox::Yes  ? MsgAnswer::Yes
               : result == QMessageBox::No ? MsgAnswer::No
                                           : MsgAnswer::Cancel;
    }
    return MsgAnswer::Ok;
}

void QtMessageBoxes::beep() { QApplication::beep(); }

} // namespace platform
