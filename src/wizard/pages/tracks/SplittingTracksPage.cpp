// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/tracks/SplittingTracksPage.h"

#include "core/common/Numeric.h"
#include "core/services/MessageBoxes.h"
#include "core/wavesplit/TrackWriter.h"
#include "wizard/kit/PageKit.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <cmath>

using platform::MsgButtons;
using platform::MsgIcon;

namespace tracks {

namespace {

// The picture that blinks on the page: a strip of tape cut into pieces.
QPixmap splitPicture(QSize size)
{
    QPixmap pm = app::blankPicture(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const double gap = w * 0.06;
    const double piece = (w - 2 * gap) / 3.0;
    const QColor colours[] = {QColor(70, 110, 200), QColor(60, 160, 90), QColor(210, 130, 40)};
    for (int i = 0; i < 3; ++i) {
        const QRectF r(i * (piece + gap), h * 0.3, piece, h * 0.4);
        p.setPen(QPen(QColor(30, 30, 40), 1.5));
        p.setBrush(colours[i]);
        p.drawRoundedRect(r, 3, 3);
        p.setPen(QPen(Qt::white, 1.2));
        for (double x = r.left() + piece * 0.15; x < r.right() - 2; x += piece * 0.14) {
            const double amp = h * (0.05 + 0.1 * std::abs(std::sin(x * 0.7)));
            p.drawLine(QPointF(x, r.center().y() - amp), QPointF(x, r.center().y() + amp));
        }
    }
    return pm;
}

} // namespace

SplittingTracksPage::SplittingTracksPage(Wizard& wz) : wz_(wz)
{
    QWidget* p3 = wz.flow.panel(Page::SplittingTracks);
    app::makeTitle(p3, QStringLiteral("Splitting Tracks"));
    app::makeLabel(p3, QStringLiteral("Spliting Tracks"), 240, 720, 4500, 300, false);
    imgSplit = new QLabel(p3);
    app::placeTw(imgSplit, 1560, 1200, 1875, 900);
    imgSplit->setPixmap(splitPicture(imgSplit->size()));
    lblSplitStatus = app::makeLabel(p3, QString(), 240, 2400, 4500, 300, false);
    barSplit = new QProgressBar(p3);
    app::placeTw(barSplit, 240, 2760, 4500, 300);
    barSplit->setRange(0, 100);
    barSplit->setValue(0);
    barSplit->setTextVisible(false);
    // The picture blinks from start-up on; while the tracks are written no
    // tick is handled, so it holds still until the writing ends.
    timSplit = new QTimer(p3);
    timSplit->setInterval(1000);
    QObject::connect(timSplit, &QTimer::timeout, p3, [this] { timSplit_Timer(); });
    timSplit->start();

    wz.flow.attach(Page::SplittingTracks, *this);
}

PageButtons SplittingTracksPage::buttons(Page) const { return {}; }

SplittingTracksPage::MarkerLayout SplittingTracksPage::currentMarkers() const
{
    return markerLayout ? markerLayout() : MarkerLayout{};
}

void SplittingTracksPage::boundTracks()
{
    auto& m = wz_.m;
    const MarkerLayout layout = currentMarkers();
    const std::vector<TrackBound> bounds = TrackBounds(layout.markers, layout.scaleWidth, wz_.w.WaveSeconds);
    m.TrackCount = common::toInt16(double(bounds.size()));
    m.TrackStart.assign(std::size_t(m.TrackCount) + 1, 0);
    m.TrackEnd.assign(std::size_t(m.TrackCount) + 1, 0);
    for (int i = 1; i <= m.TrackCount; ++i) {
        m.TrackStart[std::size_t(i)] = bounds[std::size_t(i - 1)].start;
        m.TrackEnd[std::size_t(i)] = bounds[std::size_t(i - 1)].end;
    }
}

void SplittingTracksPage::Page11Next()
{
    auto& m = wz_.m;

    // The preview stops; a recording whose format is unknown goes no further.
    if (!wz_.flow.validate(Page::Waveform))
        return;

    boundTracks();

    wz_.flow.go(Page::SplittingTracks);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wz_.host.repaintNow();

    // A pass after a failed one starts its bar from the beginning again.
    barSplit->setRange(0, m.TrackCount);
    barSplit->setValue(0);

    wavesplit::TrackProgress progress;
    progress.caption = [this](const QString& caption) {
        lblSplitStatus->setText(caption);
        wz_.host.repaintNow();
    };
    progress.position = [this](int track) { barSplit->setValue(track); };
    const wavesplit::WriteResult failure = wavesplit::WriteTrackFiles(m, progress);

    QApplication::restoreOverrideCursor();

    if (failure) {
        // The recording and the markers are as they were: the user can free
        // space or mend the folder and press Next again. The Waveform page is
        // shown as the user left it, not loaded and drawn again.
        wz_.flow.show(Page::Waveform);
        wz_.s.msg.show(QStringLiteral("The tracks could not be written.\r\n\r\nFile: %1\r\nCause: %2\r\n\r\n"
                                      "Your recording has been kept. Free some disk space or mend the problem, "
                                      "then click Next to try again.")
                           .arg(failure->file, failure->cause),
                       QStringLiteral("Error"), MsgIcon::Warning, MsgButtons::Ok);
        return;
    }

    wz_.flow.go(Page::Tracks);
    if (tracksWritten)
        tracksWritten();
}

void SplittingTracksPage::timSplit_Timer() { imgSplit->setHidden(!imgSplit->isHidden()); }

} // namespace tracks
