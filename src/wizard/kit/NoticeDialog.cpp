// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/kit/NoticeDialog.h"

#include "wizard/kit/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace app {

namespace {

QFont pointFont(const char* family, double points, bool bold)
{
    QFont f(QString::fromLatin1(family));
    // The notice's own type sizes are those of the design font; they grow
    // with the layout, as the desktop's font does.
    f.setPointSizeF(points * layoutScale());
    f.setBold(bold);
    // Where the named face is missing the desktop's sans face stands in.
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QLabel* paragraph(QWidget* parent, const QString& text, const QFont& font, double left, double top, double width,
                  double height)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeTw(label, left, top, width, height);
    return label;
}

} // namespace

NoticeDialog::NoticeDialog(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmNotice"));
    setWindowTitle(QStringLiteral("Legal Notice"));
    // A fixed tool window: a title and a close box, nothing to minimise or
    // maximise, and no taskbar entry of its own.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The size is that of the inside of the window, so that the frame and the
    // buttons, placed up to 4815 and 3135 twips, are wholly visible whatever
    // border the desktop draws.
    setFixedSize(twipsToPixels(4890), twipsToPixels(3390));

    const QFont text = pointFont("Microsoft Sans Serif", 8.25, false);

    fraLegal = new QGroupBox(QStringLiteral("Legal Notice"), this);
    fraLegal->setFont(pointFont("Tahoma", 8.25, true));
    // The caption sits on the frame's top line, as the layout's twips assume:
    // a caption above the line would push the line onto the first paragraph.
    fraLegal->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.6em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
    placeTw(fraLegal, 120, 120, 4695, 2415);

    Label13 = paragraph(fraLegal,
                        QStringLiteral("Tapes and records are usually protected by copyright. Recording or "
                                       "copying them may need the permission of the copyright holder."),
                        text, 120, 240, 4455, 855);
    Label16 = paragraph(fraLegal,
                        QStringLiteral("You are responsible for what you record and copy with this program "
                                       "and for what you do with the copies. If you are not sure that you "
                                       "may copy a recording, ask its copyright holder first."),
                        text, 120, 1080, 4455, 1215);

    Label1 = new QLabel(QStringLiteral("Kelvane™ Spoolwright™"), this);
    Label1->setFont(text);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeTw(Label1, 120, 2640, 2535, 615);

    cmdAgree = new QPushButton(QStringLiteral("I &Agree"), this);
    placeTw(cmdAgree, 2880, 2760, 855, 375);
    cmdExit = new QPushButton(QStringLiteral("&Exit"), this);
    placeTw(cmdExit, 3840, 2760, 855, 375);
    // Enter agrees only when I Agree has the focus, as it has at first.
    cmdAgree->setFocus();

    connect(cmdAgree, &QPushButton::clicked, this, [this] { cmdAgree_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

void NoticeDialog::cmdAgree_Click() { accept(); }

void NoticeDialog::cmdExit_Click() { reject(); }

} // namespace app
