// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/mixer/MixerPolicy.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mixer {

namespace {

// The words of a name or description, in lower case: "analog-input-linein"
// gives analog, input, linein.
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

bool anyWordStartsWith(const QStringList& words, std::initializer_list<const char*> prefixes)
{
    for (const QString& w : words) {
        for (const char* p : prefixes)
            if (w.startsWith(QLatin1String(p)))
                return true;
    }
    return false;
}

// Whether a name and description describe an input of the given type.
bool describes(qint32 type, const QByteArray& name, const QString& description)
{
    const QString text = QString::fromUtf8(name) + u' ' + description;
    const QStringList words = wordsOf(text);
    switch (type) {
    case SourceLineIn: return anyWordStartsWith(words, {"line"});
    case SourceMicrophone: return anyWordStartsWith(words, {"mic"});
    case SourceMidi: return anyWordStartsWith(words, {"midi"});
    case SourceCdAudio: return anyWordStartsWith(words, {"cd"});
    case SourcePhone: return anyWordStartsWith(words, {"phone", "telephon"});
    case SourceAux: return anyWordStartsWith(words, {"aux"});
    case SourceDigitalIn: {
        const QString lower = text.toLower();
        return lower.contains(QLatin1String("spdif")) || lower.contains(QLatin1String("s/pdif"))
               || lower.contains(QLatin1String("s-pdif")) || lower.contains(QLatin1String("iec958"));
    }
    case SourceAnalogIn: return anyWordStartsWith(words, {"analog"});
    default: return false;
    }
}

} // namespace

std::vector<SourceChoice> chooseSources(qint32 type, const std::vector<ServerSource>& sources,
                                        const QByteArray& defaultSource, const QByteArray& defaultSinkMonitor,
                                        const std::function<bool(const QByteArray&)>& canCapture)
{
    if (type == SourceWave) {
        // What the computer plays: the monitor of the default output, if the
        // capture path can record it at all.
        if (defaultSinkMonitor.isEmpty() || !canCapture || !canCapture(defaultSinkMonitor))
            return {};
        for (const ServerSource& s : sources)
            if (s.name == defaultSinkMonitor)
                return {SourceChoice{s.name, {}}};
        return {};
    }
    if (type < 1 || type > 9)
        return {};

    // The default input first, then the others in the server's order.
    std::vector<const ServerSource*> order;
    for (const ServerSource& s : sources)
        if (!s.monitor && s.name == defaultSource)
            order.push_back(&s);
    for (const ServerSource& s : sources)
        if (!s.monitor && s.name != defaultSource)
            order.push_back(&s);

    // Each input as it answers best: 0 as it is, 1 by a plugged port, 2 by a
    // port known to be unplugged (a jack can be plugged in after start-up).
    std::vector<std::pair<int, SourceChoice>> ranked;
    for (const ServerSource* s : order) {
        const ServerPort* active = nullptr;
        for (const ServerPort& p : s->ports)
            if (p.name == s->activePort)
                active = &p;
        if ((active && describes(type, active->name, active->description))
            || describes(type, s->name, s->description)) {
            ranked.push_back({0, SourceChoice{s->name, {}}});
            continue;
        }
        const ServerPort* plugged = nullptr;
        const ServerPort* unplugged = nullptr;
        for (const ServerPort& p : s->ports) {
            if (!describes(type, p.name, p.description))
                continue;
            const ServerPort*& slot = p.unplugged ? unplugged : plugged;
            if (!slot)
                slot = &p;
        }
        if (plugged)
            ranked.push_back({1, SourceChoice{s->name, plugged->name}});
        else if (unplugged)
            ranked.push_back({2, SourceChoice{s->name, unplugged->name}});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SourceChoice> out;
    out.reserve(ranked.size());
    for (auto& r : ranked)
        out.push_back(std::move(r.second));
    return out;
}

std::optional<SourceChoice> chooseSource(qint32 type, const std::vector<ServerSource>& sources,
                                         const QByteArray& defaultSource, const QByteArray& defaultSinkMonitor,
                                         const std::function<bool(const QByteArray&)>& canCapture)
{
    std::vector<SourceChoice> all = chooseSources(type, sources, defaultSource, defaultSinkMonitor, canCapture);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

const SourceChoice* pickChoice(const std::vector<SourceChoice>& choices, const QByteArray& input)
{
    if (input.isEmpty())
        return choices.empty() ? nullptr : &choices.front();
    const SourceChoice* picked = nullptr;
    for (const SourceChoice& c : choices)
        if (c.source == input)
            picked = &c;
    return picked;
}

QByteArray monitorOf(const std::vector<ServerSource>& sources, const QByteArray& sink)
{
    QByteArray monitor;
    if (sink.isEmpty())
        return monitor;
    for (const ServerSource& s : sources)
        if (s.monitor && s.monitorOfSink == sink)
            monitor = s.name;
    return monitor;
}

quint32 volumeFromLevel(qint32 level)
{
    level = std::clamp(level, 0, 100);
    const double norm = NormalVolume;
    const double v = level <= 50 ? norm * level / 50.0 : norm * (1.0 + (level - 50) / 100.0);
    return quint32(std::lround(v));
}

qint32 levelFromVolume(quint32 volume)
{
    const double norm = NormalVolume;
    const double level = volume <= NormalVolume ? volume * 50.0 / norm : 50.0 + (volume / norm - 1.0) * 100.0;
    return qint32(std::clamp<long>(std::lround(level), 0, 100));
}

} // namespace mixer
