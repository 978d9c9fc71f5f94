// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/HelpWindow.h"

#include "core/common/Twips.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace platform {

namespace {

const QString WindowTitle = QStringLiteral("Spoolwright Help");

QString plainText(const QString& html)
{
    QString text = html;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QTextDocument doc;
    doc.setHtml(text); // resolves entities such as &amp;
    return doc.toPlainText().simplified();
}

// The file's text without its comments: a comment that mentions a tag must
// not be taken for one.
QString withoutComments(const QString& html)
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QString text = html;
    text.remove(comment);
    return text;
}

} // namespace

std::optional<HelpTopic> findHelpTopic(const QString& fileText, int contextNumber)
{
    static const QRegularExpression section(QStringLiteral("<section\\b([^>]*)>(.*?)</section\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression context(QStringLiteral("\\bdata-context\\s*=\\s*[\"']?\\s*(\\d+)\\s*[\"']?"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression heading(QStringLiteral("<h1\\b[^>]*>(.*?)</h1\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);

    auto it = section.globalMatch(withoutComments(fileText));
    while (it.hasNext()) {
        const auto m = it.next();
        const auto c = context.match(m.captured(1));
        bool ok = false;
        if (!c.hasMatch() || c.captured(1).toInt(&ok) != contextNumber || !ok)
            continue;
        HelpTopic topic;
        topic.html = m.captured(2);
        const auto h = heading.match(topic.html);
        if (h.hasMatch())
            topic.title = plainText(h.captured(1));
        return topic;
    }
    return std::nullopt;
}

QString helpStyleSheet(const QString& fileText)
{
    static const QRegularExpression style(QStringLiteral("<style\\b[^>]*>(.*?)</style\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    QString css;
    auto it = style.globalMatch(withoutComments(fileText));
    while (it.hasNext())
        css += it.next().captured(1) + u'\n';
    return css;
}

HelpWindow::HelpWindow() = default;
HelpWindow::~HelpWindow() = default;

void HelpWindow::ensureWindow()
{
    if (window_)
        return;
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("HelpWindow"));
    window_->setWindowTitle(WindowTitle);
    // An open help window must not keep the program alive once the wizard
    // has closed.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    // As large as the wizard's pages are against the font, so that a line
    // holds as many words at any font size.
    window_->resize((QSizeF(520, 600) * common::layoutScale()).toSize());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(window_.get());
    // Links of the form topic:N lead to another topic of the same file; the
    // browser must not try to load them as documents.
    browser_->setOpenLinks(false);
    browser_->document()->setDocumentMargin(10);
    // Links of the form #name lead further down the topic that shows.
    QObject::connect(browser_, &QTextBrowser::anchorClicked, window_.get(), [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("topic")) {
            bool ok = false;
            const int n = url.path().toInt(&ok);
            if (ok)
                showTopic(file_, n);
        } else if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
            browser_->scrollToAnchor(url.fragment());
        }
    });
    layout->addWidget(browser_);
}

void HelpWindow::showPage(const QString& caption, const QString& styleSheet, const QString& bodyHtml)
{
    ensureWindow();
    window_->setWindowTitle(caption.isEmpty() ? WindowTitle : WindowTitle + QStringLiteral(" - ") + caption);
    browser_->document()->setDefaultStyleSheet(styleSheet);
    browser_->setHtml(QStringLiteral("<html><body>") + bodyHtml + QStringLiteral("</body></html>"));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void HelpWindow::showTopic(const QString& helpFile, int contextNumber)
{
    file_ = helpFile;
    const QString shownName = helpFile.toHtmlEscaped();

    QFile file(helpFile);
    if (helpFile.isEmpty() || QFileInfo(helpFile).isDir() || !file.open(QIODevice::ReadOnly)) {
        topic_ = 0;
        const QString cause = helpFile.isEmpty() ? QStringLiteral("No help file is set.")
                                                 : (QFileInfo(helpFile).isDir() ? QStringLiteral("It is a folder.")
                                                                                : file.errorString());
        showPage(QString(), QString(),
                 QStringLiteral("<h2>Help is not available</h2>"
                                "<p>The help file could not be opened:</p><p><tt>%1</tt></p><p>%2</p>"
                                "<p>Installing Spoolwright again puts the help file back.</p>")
                     .arg(shownName, cause.toHtmlEscaped()));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    const auto topic = findHelpTopic(text, contextNumber);
    if (!topic) {
        topic_ = 0;
        showPage(QString(), QString(),
                 QStringLiteral("<h2>Help topic not found</h2>"
                                "<p>The help file <tt>%1</tt> has no topic number %2.</p>"
                                "<p>Installing Spoolwright again puts the complete help file back.</p>")
                     .arg(shownName)
                     .arg(contextNumber));
        return;
    }
    topic_ = contextNumber;
    showPage(topic->title, helpStyleSheet(text), topic->html);
}

void HelpWindow::quit()
{
    if (window_)
        window_->close();
}

} // namespace platform
