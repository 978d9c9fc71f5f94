// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QString>
#include <cstdint>
#include <vector>

class QFile;

namespace waveform {

// Where the drawing gets its sample frames from: `count` bytes at a 0-based
// byte offset. Bytes past the end of the file read as zero, so a header that
// promises more data than the file holds still draws without failing.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual void read(std::int64_t offset, unsigned char* out, int count) = 0;
    // `count` bytes at each of `offsets`, one after the other into `out`.
    virtual void readMany(const std::vector<std::int64_t>& offsets, unsigned char* out, int count);
};

// Reads single frames straight from an open file, with no read-ahead: the
// drawing visits about one frame per canvas column, kilobytes apart, and a
// buffered reader would fetch mostly unused bytes. Many frames go to the
// kernel in batches (see common::readPiecesAt), shared among several threads
// by stretches of the file: the cost is one page lookup per column, so it
// follows the canvas's width, not the recording's length.
class FileFrameSource : public FrameSource {
public:
    explicit FileFrameSource(QFile& file);
    void read(std::int64_t offset, unsigned char* out, int count) override;
    void readMany(const std::vector<std::int64_t>& offsets, unsigned char* out, int count) override;

private:
    QFile& file_;
    int fd_ = -1;
};

// The four frame layouts the drawing knows.
enum class FrameKind { Stereo16, Stereo8, Mono16, Mono8 };

// Any mode text other than "Stereo" draws as mono.
FrameKind frameKind(const QString& StMo, int Nbits);
int bytesPerFrame(FrameKind kind);

// The canvas Y (twips) of one frame, `mid` being the centre line: silence
// lies on it and positive samples rise above it.
double frameY(FrameKind kind, const unsigned char* frame, double mid);

// What GraphWave is given.
struct GraphInput {
    std::int64_t InData = 0;  // 1-based file position of the first sample byte
    std::int32_t LenData = 0; // sample frames
    int Nbits = 16;
    QString StMo;  // "Stereo" or anything else for mono
    int W = 30000; // canvas width in twips
    int ZoomFactor = 3;
    double mid = 1687.5; // centre line Y
};

// The polyline of the recording, in canvas twips: a first point for frame 0,
// then one point per column (per ZoomFactor columns for 16-bit mono) when
// there are more frames than columns, or one per frame spread over the width
// when there are not. Only the frames it plots are read.
QPolygonF graphPoints(FrameSource& source, const GraphInput& in);

// The canvas picture that keeps what is drawn on it, so showing it again
// never goes back to the file. Coordinates are twips; the picture is kept in
// the screen's own pixels: the layout's pixels (15 twips each at the design
// font, see core/common/Twips.h) times `devicePixelRatio`, so that a line is
// one pixel of the display thin, not a blurred enlargement, at 150 % or 200 %.
class RetainedCanvas {
public:
    RetainedCanvas(double widthTw, double heightTw, QColor background = Qt::white, double devicePixelRatio = 1);

    // Changes the width; what is drawn stays, new room is background.
    void setWidthTw(double widthTw);
    // Takes away all that is drawn: the whole picture is background again.
    void clear();
    double widthTw() const { return widthTw_; }
    double heightTw() const { return heightTw_; }

    void drawLine(double x1, double y1, double x2, double y2, QColor color);
    void drawPolyline(const QPolygonF& points, QColor color);

    const QImage& image() const { return image_; }

private:
    int pixelsFor(double twips) const;
    int pixelOf(double twips) const;

    QImage image_;
    double scale_; // picture pixels per design pixel
    double widthTw_;
    double heightTw_;
    QColor background_;
};

// GraphWave's drawing on the canvas: its width set to W, the centre line and
// the two guides 3/8 of the canvas height above and below it, then the
// recording in the drawing colour. The canvas is not cleared first.
inline const QColor DrawingColour{0, 0, 128};
void drawWave(RetainedCanvas& canvas, FrameSource& source, const GraphInput& in, QColor guideColour);

// A mark the whole height of the canvas at each of `frames` (where sound the
// server dropped is missing), placed as drawWave places that frame.
inline const QColor LostSoundColour{220, 0, 0};
void drawLostSound(RetainedCanvas& canvas, const std::vector<std::int64_t>& frames, const GraphInput& in);

} // namespace waveform
