// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/waveform/WaveformWidgets.h"

#include "core/waveform/MarkerRules.h"
#include "core/waveform/WaveGraph.h"
#include "wizard/kit/Twips.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace waveform {

int handlerButtons(Qt::MouseButtons buttons)
{
    int b = 0;
    if (buttons & Qt::LeftButton)
        b |= 1;
    if (buttons & Qt::RightButton)
        b |= 2;
    if (buttons & Qt::MiddleButton)
        b |= 4;
    return b;
}

int handlerShift(Qt::KeyboardModifiers modifiers)
{
    int s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= 1;
    if (modifiers & Qt::ControlModifier)
        s |= 2;
    if (modifiers & Qt::AltModifier)
        s |= 4;
    return s;
}

namespace {

double tw(double pixels) { return app::pixelsToTwips(pixels); }

// Marker parts relative to the tab's left edge, and their fixed places.
constexpr double BodyTop = 360, BodyHeight = 2200;
// The length takes the tab from near its left edge up to the delete image,
// which sits near its right edge: a length of an hour or more ("1:02:03")
// needs all of that room at the tab's small type.
constexpr double LabelOffset = 60, LabelTop = 40, LabelWidth = 600, LabelHeight = 270;
constexpr double DeleteOffset = 660, DeleteTop = 45, DeleteSize = 285;
// The tab's type: smaller than the page's, and never below what stays
// readable.
constexpr double LengthTypeScale = 0.85;
constexpr double SmallestLengthType = 6.0;

} // namespace

WaveCanvas::WaveCanvas(const RetainedCanvas& picture, QWidget* parent) : QWidget(parent), picture_(picture)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    // The picture holds the display's own pixels; the part to show is found
    // in them, so that nothing is scaled on the way to the screen.
    const QImage& image = picture_.image();
    const double ratio = image.devicePixelRatio();
    const QRectF r(event->rect());
    p.drawImage(r, image, QRectF(r.topLeft() * ratio, r.size() * ratio));
}

void WaveCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (onMouseMove)
        onMouseMove(handlerButtons(e->buttons()), handlerShift(e->modifiers()), tw(e->position().x()),
                    tw(e->position().y()));
}

void WaveCanvas::mousePressEvent(QMouseEvent* e) { e->accept(); }

void WaveCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (onMouseUp)
        onMouseUp(handlerButtons(e->button()), handlerShift(e->modifiers()), tw(e->position().x()),
                  tw(e->position().y()));
}

MarkerBody::MarkerBody(int markerIndex, QWidget* parent) : QWidget(parent), index(markerIndex)
{
    setMouseTracking(true);
}

void MarkerBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MarkerBody::mouseMoveEvent(QMouseEvent* e)
{
    if (onMouseMove)
        onMouseMove(index, handlerButtons(e->buttons()), handlerShift(e->modifiers()), tw(e->position().x()),
                    tw(e->position().y()));
}

void MarkerBody::mousePressEvent(QMouseEvent* e)
{
    // Taking the press keeps the mouse here until the release.
    e->accept();
}

void MarkerBody::mouseReleaseEvent(QMouseEvent* e)
{
    if (onMouseUp)
        onMouseUp(index, handlerButtons(e->button()), handlerShift(e->modifiers()), tw(e->position().x()),
                  tw(e->position().y()));
}

void MarkerBody::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton && onDblClick)
        onDblClick(index);
}

void CanvasLabel::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    pressed_ = e->button() == Qt::LeftButton;
}

void CanvasLabel::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click && onClick)
        onClick();
}

void CanvasLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A second click in quick succession is a click of its own.
    mousePressEvent(e);
}

CursorLine::CursorLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void CursorLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(200, 0, 0));
}

TrackMarker::TrackMarker(int markerIndex, QWidget* canvas, const MarkerPictures& pictures)
    : index(markerIndex), canvas_(canvas), pictures_(pictures)
{
    imgTrack = new MarkerBody(index, canvas);

    imgTab = new CanvasLabel(canvas);
    imgTab->setScaledContents(true);
    imgTab->setPixmap(pictures.regularTab);

    lblLength = new CanvasLabel(canvas);
    lblLength->setToolTip(QStringLiteral("Track Length (minutes:seconds)"));
    lblLength->setTextFormat(Qt::PlainText);
    lblLength->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The length is drawn on the tab's own light shades, whatever the
    // desktop's scheme: the scheme's text colour (white on a dark one) would
    // not read there.
    QPalette onTab = lblLength->palette();
    onTab.setColor(QPalette::WindowText, Qt::black);
    lblLength->setPalette(onTab);

    imgX = new CanvasLabel(canvas);
    imgX->setPixmap(pictures.deleteImage);
    imgX->setScaledContents(true);
    imgX->setToolTip(QStringLiteral("Delete this track"));
    imgX->setCursor(Qt::PointingHandCursor);

    // The tab lies over the body's top edge, its texts and delete image over
    // the tab.
    imgTrack->show();
    imgTab->show();
    lblLength->show();
    imgX->show();
}

void TrackMarker::place(const Marker& m)
{
    app::placeTw(imgTrack, m.left, BodyTop, m.width, BodyHeight);
    app::placeTw(imgTab, m.left, 0, MarkerTabWidthTw, MarkerTabHeightTw);
    app::placeTw(lblLength, m.left + LabelOffset, LabelTop, LabelWidth, LabelHeight);
    app::placeTw(imgX, m.left + DeleteOffset, DeleteTop, DeleteSize, DeleteSize);
}

void TrackMarker::showLength(const QString& text)
{
    // A desktop with larger type would cut a long length short in the tab's
    // fixed room; the type then shrinks until the whole length shows.
    QFont f = canvas_->font();
    f.setPointSizeF(std::max(SmallestLengthType, f.pointSizeF() * LengthTypeScale));
    const int room = app::twipsToPixels(LabelWidth);
    while (f.pointSizeF() > SmallestLengthType && QFontMetrics(f).horizontalAdvance(text) > room)
        f.setPointSizeF(std::max(SmallestLengthType, f.pointSizeF() - 0.5));
    lblLength->setFont(f);
    lblLength->setText(text);
}

void TrackMarker::showSelected(bool selected)
{
    imgTab->setPixmap(selected ? pictures_.selectedTab : pictures_.regularTab);
}

void TrackMarker::discard()
{
    for (QWidget* control : {static_cast<QWidget*>(imgTab), static_cast<QWidget*>(imgTrack),
                             static_cast<QWidget*>(lblLength), static_cast<QWidget*>(imgX)}) {
        control->hide();
        control->setParent(nullptr);
        control->deleteLater();
    }
}

} // namespace waveform
