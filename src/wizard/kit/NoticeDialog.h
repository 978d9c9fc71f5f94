// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace app {

// frmNotice: the legal notice of the first start. I Agree accepts it; Exit,
// like closing it or pressing Esc, declines it, and the caller then ends the
// program without leaving the first-run marker.
class NoticeDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoticeDialog(QWidget* owner);

    void cmdAgree_Click();
    void cmdExit_Click();

    QGroupBox* fraLegal = nullptr;
    QLabel* Label13 = nullptr; // first paragraph
    QLabel* Label16 = nullptr; // second paragraph
    QLabel* Label1 = nullptr;  // the product's name line
    QPushButton* cmdAgree = nullptr;
    QPushButton* cmdExit = nullptr;
};

} // namespace app
