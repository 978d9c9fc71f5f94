// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "exporter/core/TrackExport.h"

#include <QIODevice>
#include <QString>
#include <atomic>
#include <optional>
#include <vector>

// Hearing the clean-up before saving: a short excerpt of a track, as recorded
// and as it would be saved, played in step so that the listener can switch
// between the two without the excerpt starting again.
namespace exporter {

inline constexpr double kExcerptSeconds = 10.0;

struct Excerpt {
    int sampleRate = 0;
    int channels = 0;
    qint64 firstFrame = 0;      // where in the track it starts
    std::vector<double> before; // interleaved, full scale 1.0, as recorded
    std::vector<double> after;  // the same frames as the clean-up gives them
    std::vector<qint64> clicks; // the first frame of each repaired click, from the excerpt's start

    qint64 frames() const { return channels > 0 ? qint64(before.size()) / channels : 0; }
};

// `seconds` of `track` from `fromFrame`, moved back where the track ends
// sooner, cleaned by `cleaner` (none: both sides are the recording). The
// cleaner is given up to a second of the track on either side as well, so
// that a click or the hum at the excerpt's edges is treated as in the whole
// track; those frames are then dropped. Empty, with the reason, when the
// track cannot be read or memory runs out.
std::optional<Excerpt> makeExcerpt(const QString& track, qint64 fromFrame, double seconds,
                                   const CleanerFactory& cleaner, QString* error);

// For drawing: the lowest and highest sample (of any channel) in each of
// `columns` equal stretches of the excerpt's side, and where each repaired
// click falls among the columns.
struct ExcerptPicture {
    std::vector<float> low, high;
    std::vector<int> clickColumns;
};
ExcerptPicture excerptPicture(const Excerpt& excerpt, bool after, int columns);

// The excerpt as 16-bit PCM for an audio output that pulls it. Both sides
// share one position: setSide changes what the next read gives from where
// the output has got to, so the switch is heard at once and the excerpt goes
// on rather than starting over.
class ExcerptFeed : public QIODevice {
    Q_OBJECT
public:
    enum class Side { Before, After };

    explicit ExcerptFeed(const Excerpt& excerpt, QObject* parent = nullptr);

    void setSide(Side side) { side_.store(side); }
    Side side() const { return side_.load(); }
    // Frames handed to the output so far.
    qint64 framePosition() const { return pos() / bytesPerFrame(); }
    int bytesPerFrame() const { return 2 * channels_; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return frames_ * bytesPerFrame(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int channels_ = 0;
    qint64 frames_ = 0;
    std::vector<qint16> before_, after_;
    std::atomic<Side> side_{Side::After}; // the output may pull on a thread of its own
};

} // namespace exporter
