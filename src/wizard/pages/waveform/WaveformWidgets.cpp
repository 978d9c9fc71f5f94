#include "wizard/pages/waveform/WaveformWidgets.h"

#include "wizard/kit/Twips.h"
#include "core/waveform/WaveGraph.h"

#include <QMouseEvent>
#include <QPainter>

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

} // namespace

WaveCanvas::WaveCanvas(const RetainedCanvas& picture, QWidget* parent)
    : QWidget(parent), picture_(picture)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    p.drawImage(event->rect(), picture_.image(), event->rect());
}

void WaveCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (onMouseMove)
        onMouseMove(handlerButtons(e->buttons()), handlerShift(e->modifiers()), tw(e->position().x()),
                    tw(e->position().y()));
}

void WaveCanvas::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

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

CursorLine::CursorLine(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CursorLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(200, 0, 0));
}

} // namespace waveform
