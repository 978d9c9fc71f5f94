// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/waveform/WaveGraph.h"

#include "core/common/FileIo.h"
#include "core/common/Numeric.h"
#include "core/common/Twips.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace waveform {

using common::roundHalfEven;

FileFrameSource::FileFrameSource(QFile& file) : file_(file), fd_(file.handle()) {}

void FileFrameSource::read(std::int64_t offset, unsigned char* out, int count)
{
    std::memset(out, 0, size_t(count));
    if (offset < 0)
        return;
    if (fd_ >= 0) {
        // One system call per frame, whatever the file's own buffering.
        int got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, out + got, size_t(count - got), off_t(offset + got));
            if (n <= 0)
                break;
            got += int(n);
        }
        return;
    }
    if (file_.seek(offset))
        file_.read(reinterpret_cast<char*>(out), count);
}

void FrameSource::readMany(const std::vector<std::int64_t>& offsets, unsigned char* out, int count)
{
    for (size_t i = 0; i < offsets.size(); ++i)
        read(offsets[i], out + i * size_t(count), count);
}

void FileFrameSource::readMany(const std::vector<std::int64_t>& offsets, unsigned char* out, int count)
{
    // Below a few thousand frames a thread costs more than it saves.
    constexpr size_t FramesPerThread = 4096;
    const size_t threads = fd_ < 0 ? 1
                                   : std::clamp<size_t>(offsets.size() / FramesPerThread, 1,
                                                        std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4));
    auto part = [&](size_t k) {
        const size_t from = offsets.size() * k / threads;
        const size_t to = offsets.size() * (k + 1) / threads;
        if (fd_ < 0) {
            for (size_t i = from; i < to; ++i)
                read(offsets[i], out + i * size_t(count), count);
            return;
        }
        std::memset(out + from * size_t(count), 0, (to - from) * size_t(count));
        common::readPiecesAt(fd_, offsets.data() + from, to - from, out + from * size_t(count), count);
    };
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(part, k);
        } catch (const std::system_error&) {
            // No thread to be had: this one reads that stretch itself.
            part(k);
        }
    }
    part(0);
    for (std::thread& t : helpers)
        t.join();
}

FrameKind frameKind(const QString& StMo, int Nbits)
{
    const bool stereo = StMo == QLatin1String("Stereo");
    if (Nbits == 8)
        return stereo ? FrameKind::Stereo8 : FrameKind::Mono8;
    return stereo ? FrameKind::Stereo16 : FrameKind::Mono16;
}

int bytesPerFrame(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Stereo16: return 4;
    case FrameKind::Stereo8:
    case FrameKind::Mono16: return 2;
    case FrameKind::Mono8: return 1;
    }
    return 1;
}

double frameY(FrameKind kind, const unsigned char* f, double mid)
{
    switch (kind) {
    case FrameKind::Stereo16: {
        // Each channel is placed on the screen first and the two places are
        // averaged, so channels in opposite phase meet on the centre line.
        const double l = qFromLittleEndian<qint16>(f);
        const double r = qFromLittleEndian<qint16>(f + 2);
        return roundHalfEven((roundHalfEven(mid - l / 35.0) + roundHalfEven(mid - r / 35.0)) / 2.0);
    }
    case FrameKind::Stereo8: {
        const double base = std::floor(mid + 896.0);
        return roundHalfEven(((base - 7.0 * f[0]) + (base - 7.0 * f[1])) / 2.0);
    }
    case FrameKind::Mono16: return roundHalfEven(mid - qFromLittleEndian<qint16>(f) / 17.0);
    case FrameKind::Mono8: return std::floor(mid + 1920.0) - 15.0 * f[0];
    }
    return mid;
}

QPolygonF graphPoints(FrameSource& source, const GraphInput& in)
{
    const FrameKind kind = frameKind(in.StMo, in.Nbits);
    const int size = bytesPerFrame(kind);
    const std::int64_t first = in.InData - 1;

    // Which frame goes where: the X of each point and the frame it plots.
    // All the frames are then fetched in one go, in file order.
    std::vector<double> xs;
    std::vector<std::int64_t> offsets;
    const std::int64_t points = std::min<std::int64_t>(std::max(in.LenData, 1), in.W) + 1;
    xs.reserve(size_t(points));
    offsets.reserve(size_t(points));
    auto plot = [&](double x, std::int64_t frame) {
        xs.push_back(x);
        offsets.push_back(first + frame * size);
    };

    plot(0, 0);
    if (in.LenData > in.W) {
        const double ratio = double(in.LenData) / double(in.W);
        if (kind == FrameKind::Mono16) {
            // 16-bit mono is sampled every ZoomFactor units.
            const int step = std::max(1, in.ZoomFactor);
            for (std::int64_t x = step; x <= in.W - 1; x += step) {
                const auto frame = std::int64_t(std::floor(ratio * double(x)));
                plot(double(x), frame);
            }
        } else {
            for (std::int64_t i = 1; i <= in.W - 1; ++i) {
                const auto frame = std::int64_t(std::floor(ratio * double(i)));
                plot(double(i), frame);
            }
        }
    } else if (in.LenData > 0) {
        const double rx = double(in.W) / double(in.LenData);
        for (std::int64_t i = 1; i <= in.LenData - 1; ++i)
            plot(std::floor(rx * double(i)), i);
    }

    std::vector<unsigned char> frames(offsets.size() * size_t(size));
    source.readMany(offsets, frames.data(), size);

    QPolygonF polyline;
    polyline.reserve(qsizetype(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i)
        polyline << QPointF(xs[i], frameY(kind, frames.data() + i * size_t(size), in.mid));
    return polyline;
}

RetainedCanvas::RetainedCanvas(double widthTw, double heightTw, QColor background, double devicePixelRatio)
    : scale_(common::layoutScale() * std::max(1.0, devicePixelRatio)), widthTw_(widthTw), heightTw_(heightTw),
      background_(background)
{
    image_ = QImage(pixelsFor(widthTw), pixelsFor(heightTw), QImage::Format_RGB32);
    image_.setDevicePixelRatio(std::max(1.0, devicePixelRatio));
    image_.fill(background_);
}

int RetainedCanvas::pixelsFor(double twips) const
{
    return std::max(1, int(std::lround(twips * scale_ / common::TwipsPerPixel)));
}

// The pixel that holds a point given in twips.
int RetainedCanvas::pixelOf(double twips) const { return int(std::floor(twips * scale_ / common::TwipsPerPixel)); }

void RetainedCanvas::setWidthTw(double widthTw)
{
    widthTw_ = widthTw;
    const int px = pixelsFor(widthTw);
    if (px == image_.width())
        return;
    QImage wider(px, image_.height(), QImage::Format_RGB32);
    wider.setDevicePixelRatio(image_.devicePixelRatio());
    wider.fill(background_);
    QPainter p(&wider);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = std::move(wider);
}

namespace {

// One-pixel lines without smoothing, written straight into the picture.
// A recording gives some 30 000 short, mostly vertical segments; a general
// painter spends far longer per segment than this simple stepping does.
class LineWriter {
public:
    LineWriter(QImage& image, QColor color)
        : bits_(image.bits()), stride_(image.bytesPerLine()), w_(image.width()), h_(image.height()), rgb_(color.rgb())
    {
    }

    void line(int x0, int y0, int x1, int y1)
    {
        // Bresenham's stepping, with every pixel clipped to the picture.
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            plot(x0, y0);
            if (x0 == x1 && y0 == y1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    void plot(int x, int y)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return;
        reinterpret_cast<QRgb*>(bits_ + qsizetype(y) * stride_)[x] = rgb_;
    }

private:
    uchar* bits_;
    qsizetype stride_;
    int w_, h_;
    QRgb rgb_;
};

} // namespace

void RetainedCanvas::clear() { image_.fill(background_); }

void RetainedCanvas::drawLine(double x1, double y1, double x2, double y2, QColor color)
{
    LineWriter out(image_, color);
    out.line(pixelOf(x1), pixelOf(y1), pixelOf(x2), pixelOf(y2));
}

void RetainedCanvas::drawPolyline(const QPolygonF& points, QColor color)
{
    if (points.isEmpty())
        return;
    LineWriter out(image_, color);
    int px = pixelOf(points.front().x());
    int py = pixelOf(points.front().y());
    out.plot(px, py);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const int x = pixelOf(points[i].x());
        const int y = pixelOf(points[i].y());
        if (x == px && y == py)
            continue;
        out.line(px, py, x, y);
        px = x;
        py = y;
    }
}

void drawWave(RetainedCanvas& canvas, FrameSource& source, const GraphInput& in, QColor guideColour)
{
    canvas.setWidthTw(in.W);
    const double guide = canvas.heightTw() * 3.0 / 8.0;
    canvas.drawLine(0, in.mid, in.W, in.mid, DrawingColour);
    canvas.drawLine(0, in.mid - guide, in.W, in.mid - guide, guideColour);
    canvas.drawLine(0, in.mid + guide, in.W, in.mid + guide, guideColour);
    canvas.drawPolyline(graphPoints(source, in), DrawingColour);
}

void drawLostSound(RetainedCanvas& canvas, const std::vector<std::int64_t>& frames, const GraphInput& in)
{
    if (in.LenData <= 0)
        return;
    // Three pixels wide, so that a mark on a long recording is not lost
    // among the samples drawn around it.
    constexpr double Pixel = 15;
    for (const std::int64_t frame : frames) {
        if (frame < 0 || frame > in.LenData)
            continue;
        const double x = double(frame) / double(in.LenData) * double(in.W);
        for (double dx : {-Pixel, 0.0, Pixel})
            canvas.drawLine(x + dx, 0, x + dx, canvas.heightTw(), LostSoundColour);
    }
}

} // namespace waveform
