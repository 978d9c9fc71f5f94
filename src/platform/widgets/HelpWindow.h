// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/widgets/HelpViewer.h"

#include <QString>
#include <memory>
#include <optional>

class QTextBrowser;
class QWidget;

namespace platform {

// One topic of a help file: its heading and its body as HTML.
struct HelpTopic {
    QString title;
    QString html;
};

// Finds topic `contextNumber` in the text of a help file. A help file is HTML
// in which each topic is a <section data-context="N"> element; the first <h1>
// in it is the topic's title. Nothing when the file has no such topic.
std::optional<HelpTopic> findHelpTopic(const QString& fileText, int contextNumber);

// The style sheet of a help file (the text of its <style> elements), so that
// a topic shown alone keeps the file's look.
QString helpStyleSheet(const QString& fileText);

// The help viewer: a window of its own beside the wizard, showing one topic at
// a time. The wizard neither waits for it nor keeps it from closing. A help
// file or topic that cannot be found is reported in the window itself.
class HelpWindow : public HelpViewer {
public:
    HelpWindow();
    ~HelpWindow() override;

    void showTopic(const QString& helpFile, int contextNumber) override;
    // Closes the window (when the main window closes).
    void quit() override;

    // The window, made on the first topic asked for; null before.
    QWidget* window() const { return window_.get(); }
    QTextBrowser* browser() const { return browser_; }
    // The context number last shown, or 0 when the last request found no topic.
    int currentTopic() const { return topic_; }

private:
    void ensureWindow();
    void showPage(const QString& caption, const QString& styleSheet, const QString& bodyHtml);

    std::unique_ptr<QWidget> window_;
    QTextBrowser* browser_ = nullptr;
    QString file_;
    int topic_ = 0;
};

} // namespace platform
