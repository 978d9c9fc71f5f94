// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/waveform/WaveformPage.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "core/services/MessageBoxes.h"
#include "core/waveform/FindStatus.h"
#include "core/waveform/MarkerLayout.h"
#include "core/waveform/TrackFinder.h"
#include "core/waveform/TrackSearchSetup.h"
#include "core/waveform/WaveReader.h"
#include "core/waveform/WaveformArt.h"
#include "platform/devices/MediaDevice.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/PageKit.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

namespace waveform {

using app::placeTw;
using app::twipsToPixels;
using platform::MediaDevice;

namespace {

// Watches the page panel: a mouse move over it sets the default pointer, and
// hiding the page lets go of any drag pointer it left on the application.
class PageEvents : public QObject {
public:
    PageEvents(QWidget* panel, std::function<void()> onMove, std::function<void()> onHide)
        : onMove_(std::move(onMove)), onHide_(std::move(onHide))
    {
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove)
            onMove_();
        else if (e->type() == QEvent::Hide)
            onHide_();
        return false;
    }

private:
    std::function<void()> onMove_;
    std::function<void()> onHide_;
};

// Enter in the "Tracks:" box finds the tracks. Left alone, the key would
// reach the window, whose Enter is Next: the user who typed a count and
// pressed Enter would have the side cut on the markers as they stand.
class EnterFinds : public QObject {
public:
    // Owned by the box.
    EnterFinds(QWidget* box, std::function<void()> find) : QObject(box), find_(std::move(find))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        find_();
        return true;
    }

private:
    std::function<void()> find_;
};

// The play cursor runs from 360 to 2400 on the canvas.
constexpr double CursorTop = 360, CursorBottom = 2400;
// The viewport's sunken border, pixels on each side.
constexpr int ViewportBorderPx = 2;
const QString FindTracksTitle = QStringLiteral("Find Tracks");

// Display pixels to each of the marker pictures' design pixels.
double pictureRatio() { return common::layoutScale() * qGuiApp->devicePixelRatio(); }

} // namespace

WaveformPage::WaveformPage(Wizard& wz)
    : wz_(wz), preview_(wz.s.MM),
      picture_(30000, CanvasHeightTw, Qt::white, qGuiApp->devicePixelRatio()), markerPictures_{
                                                                                   selectedTabPicture(pictureRatio()),
                                                                                   regularTabPicture(pictureRatio()),
                                                                                   deletePicture(pictureRatio())}
{
    QWidget* p = wz.flow.panel(Page::Waveform);

    picSlider = new QFrame(p);
    picSlider->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picSlider->setLineWidth(ViewportBorderPx);
    placeTw(picSlider, 120, 120, ViewportWidthTw, CanvasHeightTw);
    QPalette workspace = picSlider->palette();
    workspace.setColor(QPalette::Window, QColor(171, 171, 171)); // the application-workspace grey
    picSlider->setPalette(workspace);
    picSlider->setAutoFillBackground(true);
    // The canvas moves inside the viewport's client area, which clips it.
    viewportClient_ = new QWidget(picSlider);
    viewportClient_->setGeometry(picSlider->contentsRect());

    picGraph = new WaveCanvas(picture_, viewportClient_);
    picGraph->setGeometry(0, 0, twipsToPixels(picture_.widthTw()), twipsToPixels(CanvasHeightTw));
    picGraph->onMouseMove = [this](int, int, double, double) { picGraph_MouseMove(); };
    picGraph->onMouseUp = [this](int b, int s, double x, double y) { picGraph_MouseUp(b, s, x, y); };

    Slider = new QScrollBar(Qt::Horizontal, p);
    placeTw(Slider, 120, 2760, 7215, 255);
    QObject::connect(Slider, &QScrollBar::valueChanged, Slider, [this](int) { Slider_Change(); });
    QObject::connect(Slider, &QScrollBar::sliderMoved, Slider, [this](int) { Slider_Scroll(); });

    // The zoom factor is a setting of the form that no user control changes;
    // the box holds it but stays out of sight and out of the tab order.
    txtZoom = new QLineEdit(QStringLiteral("3"), p);
    placeTw(txtZoom, 5400, 360, 255, 315);
    txtZoom->hide();

    cmdPlayWaveform = app::makePlayPauseButton(p, 120, 3100);
    QObject::connect(cmdPlayWaveform, &QPushButton::clicked, cmdPlayWaveform, [this] { cmdPlayWaveform_Click(); });

    cmdWaveformStop = app::makeStopButton(p, 840, 3100);
    QObject::connect(cmdWaveformStop, &QPushButton::clicked, cmdWaveformStop, [this] { cmdWaveformStop_Click(); });

    cmdWaveformAddTrack = new QPushButton(QStringLiteral("Add Track"), p);
    placeTw(cmdWaveformAddTrack, 1320, 3100, 1095, 375);
    cmdWaveformAddTrack->setAutoDefault(false);
    QObject::connect(cmdWaveformAddTrack, &QPushButton::clicked, cmdWaveformAddTrack,
                     [this] { cmdWaveformAddTrack_Click(); });

    // Finding the tracks sits beside adding one by hand; the box may hold
    // the number of tracks on the sleeve, and stays empty to find them all.
    cmdWaveformFindTracks = new QPushButton(QStringLiteral("Find Tracks"), p);
    placeTw(cmdWaveformFindTracks, 2520, 3100, 1095, 375);
    cmdWaveformFindTracks->setAutoDefault(false);
    cmdWaveformFindTracks->setToolTip(QStringLiteral("Find the silences between songs and mark each song"));
    QObject::connect(cmdWaveformFindTracks, &QPushButton::clicked, cmdWaveformFindTracks,
                     [this] { cmdWaveformFindTracks_Click(); });
    // Right-aligned against its box, with room to spare for the word.
    lblTrackCount = app::makeLabel(p, QStringLiteral("Tracks:"), 3660, 3160, 675, 255, false);
    lblTrackCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtTrackCount = new QLineEdit(p);
    placeTw(txtTrackCount, 4335, 3100, 435, 375);
    txtTrackCount->setMaxLength(2);
    txtTrackCount->setToolTip(QStringLiteral("How many tracks the side has; leave empty to find them all"));
    lblTrackCount->setBuddy(txtTrackCount);
    new EnterFinds(txtTrackCount, [this] { cmdWaveformFindTracks_Click(); });
    // Room for two lines: the longest outcome does not fit one.
    lblFindStatus = app::makeLabel(p, QString(), 2520, 3560, 4815, 510);

    app::makeTitle(p, QStringLiteral("Waveform"), 120, 3560, 2400);
    app::makeHelpLink(wz, p, QStringLiteral("Help on this step"), 7, 5640, 3160, 1695, 300);

    // Marker 0 comes with the page and can never be deleted.
    createMarkerControls(0);
    markers[0]->imgX->hide();
    placeMarker(0);
    showTabs();

    linPOS = new CursorLine(picGraph);
    placeCursor(cursorXTw_);

    pageEvents_ = std::make_unique<PageEvents>(
        p, [this] { Picture10_MouseMove(); },
        [this] {
            if (MousePointer != PointerDefault)
                setPointer(PointerDefault);
        });

    preview_.listen([this](int code) { MM_Done(code); }, [this] { MM_StatusUpdate(); });

    wz.flow.attach(Page::Waveform, *this);
}

PageButtons WaveformPage::buttons(Page) const
{
    // The recording behind this page is the one just made: there is no going
    // back to make it again, only Cancel.
    return {false, true, true};
}

void WaveformPage::entering(Page) { loadRecording(); }

bool WaveformPage::validate(Page)
{
    stopPreview();
    // Tracks cut with a format that was never read from this recording would
    // be noise; the user is told instead, and nothing changes.
    if (!wz_.m.Raw.Valid) {
        wz_.s.msg.show(
            QStringLiteral("The format of the recording could not be read, so it cannot be split into tracks."
                           "\r\nClick Cancel and record it again."),
            QStringLiteral("Error"), platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    return true;
}

WaveformPage::~WaveformPage()
{
    preview_.listen(nullptr, nullptr);
    if (MousePointer != PointerDefault)
        setPointer(PointerDefault);
}

// ---------------------------------------------------------------------------
// Loading and drawing

void WaveformPage::loadRecording()
{
    auto& w = wz_.w;

    // Only zoom factors 1 to 3 give a canvas width that the 16-bit layout
    // can hold; anything else is brought to the nearest of them.
    const std::int16_t zoom = common::toInt16(common::leadingNumber(txtZoom->text()));
    w.ZoomFactor = std::clamp<std::int16_t>(zoom, 1, 3);

    drawRecordingFile(wz_.m.RawRecordingFile);

    // Whatever the drawing reported, the preview is opened (and the page
    // shown, when the flow is going to it).
    preview_.open(w.WaveFileName);

    releaseMarker(0, ButtonLeft, 0);
}

void WaveformPage::drawRecordingFile(const QString& FName)
{
    auto& w = wz_.w;
    w.WaveFileName = FName;
    // The canvas keeps what is drawn on it; a recording loaded after another
    // (a new run after one whose drawing failed) must not show through the
    // earlier one's lines and lost-sound marks, nor a file that cannot be
    // read show the last one.
    picture_.clear();
    picGraph->update();

    QFile file(FName);
    HeaderRead read;
    if (file.open(QIODevice::ReadOnly))
        read = readWaveHeader(file);
    if (read.sampleRate)
        w.WaveSampleRate = *read.sampleRate;

    if (!read.header) {
        file.close();
        wz_.s.msg.show(QStringLiteral("Error!!"), QCoreApplication::applicationName(), platform::MsgIcon::None,
                       platform::MsgButtons::Ok);
        setPointer(PointerDefault);
        return;
    }

    const WaveHeader& h = *read.header;
    w.WaveSeconds = float(h.seconds);
    waveFile_ = &file;
    drawCanvas(h.dataStart, h.frames, h.bitsPerSample, h.channelMode());
    waveFile_ = nullptr;
    file.close();
    setPointer(PointerDefault);
}

void WaveformPage::drawCanvas(qint64 InData, qint32 LenData, int Nbits, const QString& StMo)
{
    GraphInput in;
    in.InData = InData;
    in.LenData = LenData;
    in.Nbits = Nbits;
    in.StMo = StMo;
    in.ZoomFactor = std::max<int>(1, wz_.w.ZoomFactor);
    in.W = in.ZoomFactor * 10000;
    in.mid = CanvasHeightTw / 2 + TabHeightTw;

    if (waveFile_) {
        FileFrameSource source(*waveFile_);
        drawWave(picture_, source, in, picGraph->palette().color(QPalette::Button));
        drawLostSound(picture_, wz_.m.LostSoundFrames, in);
    } else {
        picture_.setWidthTw(in.W);
    }
    picGraph->resize(twipsToPixels(in.W), twipsToPixels(CanvasHeightTw));
    picGraph->update();

    if (in.W > viewportInnerWidth()) {
        const QSignalBlocker quiet(Slider);
        Slider->setRange(0, 100);
        Slider->setPageStep(5);
        Slider->setSingleStep(1);
        Slider->setValue(0);
        canvasLeftTw_ = 0;
        placeCanvas();
    } else {
        Slider->setValue(0);
    }
}

// ---------------------------------------------------------------------------
// Markers

bool WaveformPage::edgeMayGoTo(double X, int TrackNum) const
{
    return waveform::OKtoMove(markerSet_.markers, X, TrackNum, canvasScaleWidth(), wz_.w.MarkerMargin);
}

void WaveformPage::choosePointer(double X, int Button, int Index)
{
    if (Index < 0 || Index >= int(markerSet_.markers.size()))
        return;
    setPointer(waveform::SetMousePointer(X, Button, markerSet_.markers[size_t(Index)].width));
}

void WaveformPage::dragMarker(int Index, int Button, double X)
{
    if (Index < 0 || Index >= int(markerSet_.markers.size()))
        return;
    auto& w = wz_.w;
    w.MarkerTabWidth = float(TabWidthTw - 10);
    choosePointer(X, Button, Index);
    // The pointer just set is the drag mode.
    if (markerSet_.mouseMove(Index, PointerShape(MousePointer), Button, X, w.MarkerTabWidth, canvasScaleWidth(),
                             w.MarkerMargin))
        placeMarker(Index);
}

void WaveformPage::releaseMarker(int Index, int Button, double X)
{
    auto& w = wz_.w;
    if (w.SkipMarkerMouseUp != 0) {
        w.SkipMarkerMouseUp = False16;
        return;
    }
    if (Index < 0 || Index >= int(markerSet_.markers.size()))
        return;
    if (preview_.playing())
        stopPreview();
    if (Button == ButtonRight) {
        playFrom(markerSet_.markers[size_t(Index)].left + X);
        return;
    }
    selectMarker(Index);
}

void WaveformPage::selectMarker(int k)
{
    auto& w = wz_.w;
    const Marker& m = markerSet_.markers[size_t(k)];
    const double sw = canvasScaleWidth();
    w.PlayStartMs = float(m.left * w.WaveSeconds * 1000.0 / sw);
    w.PlayEndMs = float(m.width * w.WaveSeconds * 1000.0 / sw + w.PlayStartMs);
    const QString length = common::TimeString(common::toInt16((double(w.PlayEndMs) - double(w.PlayStartMs)) / 1000.0));
    markerSet_.markers[size_t(k)].length = length;
    showLength(k);
    selectedTab_ = k;
    showTabs();
}

void WaveformPage::playMarker(int Index)
{
    stopPreview();
    releaseMarker(Index, ButtonLeft, 0);
    playPause();
    // The release that ends the double-click must not stop what just started.
    wz_.w.SkipMarkerMouseUp = True16;
}

void WaveformPage::addTrack()
{
    auto& w = wz_.w;
    const int n = int(markerSet_.markers.size());
    const double N = markerSet_.nextMarkerLeft();
    if (!roomForMarker(n, N, w.MarkerTabWidth, canvasScaleWidth())) {
        wz_.s.msg.show(QStringLiteral("There is no more room."), QStringLiteral("No room"),
                       platform::MsgIcon::Information, platform::MsgButtons::Ok);
        return;
    }
    addMarker(N, w.MarkerTabWidth);
    selectedTab_ = n;
    showTabs();
    releaseMarker(n, ButtonLeft, 0);
}

int WaveformPage::addMarker(double left, double width)
{
    const int n = int(markerSet_.markers.size());
    markerSet_.markers.push_back(Marker{left, width, QString()});
    createMarkerControls(n);
    placeMarker(n);
    return n;
}

void WaveformPage::deleteMarker(int Index)
{
    if (Index == 0) {
        wz_.s.msg.beep();
        return;
    }
    const int n = int(markerSet_.markers.size());
    if (Index < 0 || Index >= n)
        return;
    markerSet_.remove(Index);
    for (int j = Index; j <= n - 2; ++j) {
        showLength(j);
        placeMarker(j);
    }
    removeMarkerControls(n - 1);
    // The selected picture stays on its index, which may now be another
    // marker or none at all.
    if (selectedTab_ >= n - 1)
        selectedTab_ = -1;
}

// ---------------------------------------------------------------------------
// Finding the tracks

void WaveformPage::findTracks()
{
    auto& w = wz_.w;
    const RecordingFormat& raw = wz_.m.Raw;
    auto& msg = wz_.s.msg;

    // The box holds a count of tracks, or nothing at all.
    const std::optional<int> typedCount = typedTrackCount(txtTrackCount->text());
    if (!typedCount) {
        msg.show(QStringLiteral("Type the number of tracks on this side, from 1 to 99, or leave the box empty "
                                "to find them all."),
                 FindTracksTitle, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        txtTrackCount->setFocus();
        txtTrackCount->selectAll();
        return;
    }
    const int knownCount = *typedCount;

    if (!canSearchForTracks(raw, w.WaveSeconds, canvasScaleWidth())) {
        msg.show(QStringLiteral("The format of the recording could not be read, so its tracks cannot be found."),
                 FindTracksTitle, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return;
    }

    if (markersPlaced()
        && msg.show(QStringLiteral("Replace the track markers already on the waveform with the tracks found?"),
                    FindTracksTitle, platform::MsgIcon::Question, platform::MsgButtons::YesNo, platform::MsgAnswer::No)
               != platform::MsgAnswer::Yes)
        return;

    // The markers are about to change under a running preview.
    stopPreview();
    setPointer(PointerWait);
    lblFindStatus->setText(QStringLiteral("Finding tracks..."));
    wz_.host.repaintNow();

    const SearchedData data = searchedData(raw, w.WaveSeconds);
    const TrackSearch search
        = findTracksInFile(data.path, data.offset, data.bytes, data.format, knownCount, [this](double done) {
              lblFindStatus->setText(QStringLiteral("Finding tracks... %1%").arg(int(done * 100)));
              wz_.host.repaintNow();
          });
    setPointer(PointerDefault);

    if (!search.found) {
        lblFindStatus->clear();
        msg.show(QStringLiteral("The recording could not be read, so no tracks were found.\r\n\r\nCause: %1")
                     .arg(search.error),
                 FindTracksTitle, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return;
    }

    const FoundSongs& found = *search.found;
    const std::vector<MarkerExtent> extents
        = layOutMarkers(found, markerCanvas(w.WaveSeconds, canvasScaleWidth(), w.MarkerTabWidth, w.MarkerMargin));
    if (extents.empty())
        return;
    replaceMarkers(extents);

    FindOutcome outcome;
    outcome.music = found.music;
    outcome.knownCount = knownCount;
    outcome.placed = int(extents.size());
    outcome.songs = int(found.songs.size());
    lblFindStatus->setText(findStatusText(outcome));
}

bool WaveformPage::markersPlaced() const
{
    const auto& all = markerSet_.markers;
    return all.size() > 1 || all[0].left != FirstMarkerLeft || all[0].width != FirstMarkerWidth;
}

void WaveformPage::replaceMarkers(const std::vector<MarkerExtent>& extents)
{
    // Markers only ever go at the highest index; marker 0 stays and moves.
    for (int k = int(markerSet_.markers.size()) - 1; k >= 1; --k) {
        markerSet_.remove(k);
        removeMarkerControls(k);
    }
    markerSet_.DragStartX = 0;
    markerSet_.markers[0].left = extents[0].left;
    markerSet_.markers[0].width = extents[0].width;
    placeMarker(0);
    for (size_t k = 1; k < extents.size(); ++k)
        addMarker(extents[k].left, extents[k].width);
    // Each shows its length, and the first is selected as after a load.
    for (int k = int(extents.size()) - 1; k >= 0; --k)
        selectMarker(k);
}

void WaveformPage::releaseCanvas(int Button, double X)
{
    if (Button == ButtonRight)
        playFrom(X);
}

void WaveformPage::createMarkerControls(int k)
{
    auto marker = std::make_unique<TrackMarker>(k, picGraph, markerPictures_);
    MarkerBody* body = marker->imgTrack;
    body->onMouseMove = [this](int i, int b, int s, double x, double y) { imgTrack_MouseMove(i, b, s, x, y); };
    body->onMouseUp = [this](int i, int b, int s, double x, double y) { imgTrack_MouseUp(i, b, s, x, y); };
    body->onDblClick = [this](int i) { imgTrack_DblClick(i); };
    marker->imgX->onClick = [this, k] { imgX_Click(k); };
    markers.push_back(std::move(marker));
    showLength(k);
    // The play cursor stays above every marker.
    if (linPOS)
        linPOS->raise();
}

void WaveformPage::showLength(int k) { markers[size_t(k)]->showLength(markerSet_.markers[size_t(k)].length); }

void WaveformPage::removeMarkerControls(int k)
{
    // Controls only ever go at the highest index.
    markers[size_t(k)]->discard();
    markers.pop_back();
}

void WaveformPage::placeMarker(int k) { markers[size_t(k)]->place(markerSet_.markers[size_t(k)]); }

void WaveformPage::showTabs()
{
    for (size_t i = 0; i < markers.size(); ++i)
        markers[i]->showSelected(int(i) == selectedTab_);
}

void WaveformPage::setPointer(PointerShape shape)
{
    MousePointer = shape;
    if (shape == PointerDefault) {
        // The application-wide pointer is one setting, not a stack: the
        // default arrow clears it, whoever set it, and each widget shows its
        // own pointer again.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    const Qt::CursorShape cursor = shape == PointerMove   ? Qt::SizeAllCursor
                                   : shape == PointerWait ? Qt::WaitCursor
                                                          : Qt::SizeHorCursor;
    if (const QCursor* current = QGuiApplication::overrideCursor()) {
        if (current->shape() != cursor)
            QGuiApplication::changeOverrideCursor(QCursor(cursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(cursor));
    }
}

// ---------------------------------------------------------------------------
// Preview

void WaveformPage::playPause()
{
    if (preview_.playPause(wz_.w.PlayStartMs, wz_.w.PlayEndMs))
        linPOS->show();
}

void WaveformPage::stopPreview()
{
    linPOS->hide();
    preview_.stop();
}

void WaveformPage::playFrom(double X)
{
    auto& w = wz_.w;
    stopPreview();
    const double sw = canvasScaleWidth();
    w.PlayStartMs = float(X * w.WaveSeconds * 1000.0 / sw);
    w.PlayEndMs = float(sw * w.WaveSeconds * 1000.0 / sw);
    playPause();
    linPOS->show();
    selectedTab_ = -1;
    showTabs();
}

void WaveformPage::previewDone(int NotifyCode)
{
    if (NotifyCode == MediaDevice::NotifySuccessful)
        linPOS->hide();
}

void WaveformPage::followPreview()
{
    if (linPOS->isHidden())
        return;
    const double a = std::abs(canvasLeftTw_) + 200;
    const double b = a + viewportInnerWidth() - 300;
    const float c = float(double(preview_.positionMs()) / double(wz_.w.WaveSeconds) / 1000.0 * canvasScaleWidth());
    // Without a known length the cursor has no place; the steps that need
    // one are skipped and the rest still run.
    if (std::isfinite(c)) {
        linPOS->show();
        placeCursor(c);
        if (c >= b) {
            // At the end of its travel the view stays and the cursor runs on.
            if (Slider->value() + Slider->pageStep() <= Slider->maximum())
                Slider->setValue(Slider->value() + Slider->pageStep());
            scrollCanvas();
        }
    }
    wz_.host.repaintNow();
}

void WaveformPage::scrollCanvas()
{
    const double travel = picture_.widthTw() - ViewportWidthTw;
    canvasLeftTw_ = -(Slider->value() * travel / 100.0);
    placeCanvas();
}

void WaveformPage::placeCanvas() { picGraph->move(twipsToPixels(canvasLeftTw_), 0); }

void WaveformPage::placeCursor(double x)
{
    cursorXTw_ = x;
    linPOS->setGeometry(twipsToPixels(x), twipsToPixels(CursorTop), 1,
                        twipsToPixels(CursorBottom) - twipsToPixels(CursorTop));
}

double WaveformPage::viewportInnerWidth() const { return app::pixelsToTwips(viewportClient_->width()); }

std::vector<MarkerExtent> WaveformPage::markerExtents() const
{
    std::vector<MarkerExtent> out;
    out.reserve(markerSet_.markers.size());
    for (const Marker& m : markerSet_.markers)
        out.push_back(MarkerExtent{m.left, m.width});
    return out;
}

double WaveformPage::canvasScaleWidth() const { return picture_.widthTw(); }

} // namespace waveform
