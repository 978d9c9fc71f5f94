// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLabel>
#include <functional>

namespace app {

// A label that works as a link: dark blue text (0, 0, 192), a hand pointer,
// and a click handler. Help topics and web pages open through these.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& caption, QWidget* parent);
    // The caption as the program names it, access-key marker included.
    QString caption() const { return caption_; }
    std::function<void()> onClick;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate();
    QString caption_;
};

} // namespace app
