// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// Modal message boxes. Every failure either program reports goes through here,
// so tests can read exactly what the user would have been shown. Only the
// request and the answer live here, free of widgets, so that code which asks
// the user something builds without Qt Widgets; the real boxes are
// desktop/QtMessageBoxes.
namespace platform {

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgAnswer defaultButton = MsgAnswer::Ok;

    bool operator==(const MessageRequest&) const = default;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the answer. A modal box runs a nested
    // event loop: timers and device events go on while it is open.
    virtual MsgAnswer show(const MessageRequest& request) = 0;
    // A short warning sound (the refused delete of the first marker).
    virtual void beep() = 0;

    MsgAnswer show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok,
                   MsgAnswer defaultButton = MsgAnswer::Ok)
    {
        return show(MessageRequest{text, title, icon, buttons, defaultButton});
    }
};

} // namespace platform
