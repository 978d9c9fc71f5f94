#include "platform/pulse/PulseMixer.h"

#include "platform/pulse/PulseLoop.h"

#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <list>
#include <cmath>

#include <unistd.h>

namespace platform {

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
                                        const QByteArray& defaultSource,
                                        const QByteArray& defaultSinkMonitor,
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
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SourceChoice> out;
    for (auto& r : ranked)
        out.push_back(std::move(r.second));
    return out;
}

std::optional<SourceChoice> chooseSource(qint32 type, const std::vector<ServerSource>& sources,
                                         const QByteArray& defaultSource,
                                         const QByteArray& defaultSinkMonitor,
                                         const std::function<bool(const QByteArray&)>& canCapture)
{
    std::vector<SourceChoice> all = chooseSources(type, sources, defaultSource, defaultSinkMonitor, canCapture);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

quint32 volumeFromLevel(qint32 level)
{
    level = std::clamp(level, 0, 100);
    const double norm = PA_VOLUME_NORM;
    const double v = level <= 50 ? norm * level / 50.0 : norm * (1.0 + (level - 50) / 100.0);
    return quint32(std::lround(v));
}

qint32 levelFromVolume(quint32 volume)
{
    const double norm = PA_VOLUME_NORM;
    const double level = volume <= PA_VOLUME_NORM ? volume * 50.0 / norm
                                                  : 50.0 + (volume / norm - 1.0) * 100.0;
    return qint32(std::clamp<long>(std::lround(level), 0, 100));
}

struct PulseMixer::Impl {
    std::function<bool(const QByteArray&)> canCaptureMonitor;
    int timeoutMs = 2000;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Lives on the creating thread: outside level changes are delivered
    // through it, and die with it.
    QObject notifier;

    // Guarded by the main loop's lock.
    bool dead = true;
    QByteArray selected;
    quint32 selectedIndex = PA_INVALID_INDEX;
    int selectedChannels = 2;
    qint32 level = 50;          // last level known to be on the server
    quint64 writeSerial = 0;    // counts our own level writes
    // Our level writes of the last moments. PipeWire confirms a write before
    // it has applied it, and reports the levels it passes through later,
    // after our next write: such a report is our own write, not a change
    // made elsewhere.
    std::deque<std::pair<qint32, std::chrono::steady_clock::time_point>> recentWrites;

    PulseMixer* owner = nullptr;
    static constexpr std::chrono::milliseconds RecentWrite{1500};

    static void onContextState(pa_context*, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        const pa_context_state_t state = pa_context_get_state(d->context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            d->dead = true;
        pa_threaded_mainloop_signal(d->loop, 0);
    }

    // With the lock held: waits until `finished` says so, the context fails,
    // or the deadline passes. A server that misses the deadline is given up.
    template <class Finished>
    bool waitUntil(Finished finished)
    {
        bool timedOut = false;
        const bool ok = pulse::waitUntil(loop, context, timeoutMs, finished, [this] { return dead; }, &timedOut);
        if (timedOut && !ok)
            dead = true;
        return ok;
    }

    // With the lock held: waits for `op` to finish; false when it failed.
    bool waitFor(pa_operation* op)
    {
        if (!op)
            return false;
        const bool done = waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (!done)
            pa_operation_cancel(op);
        const bool ok = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return ok;
    }

    struct SuccessResult {
        Impl* d;
        bool success = false;
    };

    static void onSuccess(pa_context*, int success, void* userdata)
    {
        auto* r = static_cast<SuccessResult*>(userdata);
        r->success = success != 0;
        pa_threaded_mainloop_signal(r->d->loop, 0);
    }

    bool connect()
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Spoolwright");
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Impl::onContextState, this);
        dead = false;
        // Never start a server of our own: no server means no mixer.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dead = true;
            return false;
        }
        if (pa_threaded_mainloop_start(loop) < 0) {
            dead = true;
            return false;
        }
        pa_threaded_mainloop_lock(loop);
        const bool ready = waitUntil([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
        if (ready) {
            pa_context_set_subscribe_callback(context, &Impl::onEvent, this);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
            if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(op);
        } else {
            dead = true;
        }
        pa_threaded_mainloop_unlock(loop);
        return ready;
    }

    void disconnect()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        pulse::freeContextAndLoop(loop, context);
        dead = true;
    }

    // ---- reading the server's inputs (lock held) ----

    struct ListResult {
        Impl* d;
        SourceSnapshot* snap;
        bool done = false;
    };

    static void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* r = static_cast<ListResult*>(userdata);
        if (info) {
            r->snap->defaultSource = info->default_source_name;
            // The sink's name for now; readSources turns it into its monitor.
            r->snap->defaultSinkMonitor = info->default_sink_name;
        }
        r->done = true;
        pa_threaded_mainloop_signal(r->d->loop, 0);
    }

    static void onSourceList(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* r = static_cast<ListResult*>(userdata);
        if (eol) {
            r->done = true;
            pa_threaded_mainloop_signal(r->d->loop, 0);
            return;
        }
        if (!info)
            return;
        ServerSource s;
        s.name = info->name;
        s.description = QString::fromUtf8(info->description ? info->description : "");
        s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        for (uint32_t i = 0; i < info->n_ports && info->ports; ++i) {
            const pa_source_port_info* p = info->ports[i];
            if (!p)
                break;
            s.ports.push_back({p->name, QString::fromUtf8(p->description ? p->description : ""),
                               p->available == PA_PORT_AVAILABLE_NO});
        }
        if (info->active_port)
            s.activePort = info->active_port->name;
        if (s.monitor && info->monitor_of_sink_name)
            s.monitorOfSink = info->monitor_of_sink_name;
        s.index = info->index;
        s.channels = info->volume.channels ? info->volume.channels : 2;
        r->snap->sources.push_back(std::move(s));
    }

    std::optional<SourceSnapshot> readSources()
    {
        if (dead)
            return std::nullopt;
        SourceSnapshot snap;
        ListResult server{this, &snap};
        pa_operation* op = pa_context_get_server_info(context, &Impl::onServerInfo, &server);
        if (!waitFor(op) || !server.done)
            return std::nullopt;
        ListResult list{this, &snap};
        op = pa_context_get_source_info_list(context, &Impl::onSourceList, &list);
        if (!waitFor(op) || !list.done)
            return std::nullopt;
        // The default output's monitor, found by the output it belongs to.
        const QByteArray defaultSink = snap.defaultSinkMonitor;
        snap.defaultSinkMonitor.clear();
        for (const ServerSource& s : snap.sources)
            if (s.monitor && !defaultSink.isEmpty() && s.monitorOfSink == defaultSink)
                snap.defaultSinkMonitor = s.name;
        return snap;
    }

    struct VolumeResult {
        Impl* d;
        bool found = false;
        quint32 volume = 0;
        bool done = false;
    };

    static void onSourceVolume(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* r = static_cast<VolumeResult*>(userdata);
        if (eol) {
            r->done = true;
            pa_threaded_mainloop_signal(r->d->loop, 0);
            return;
        }
        if (info) {
            r->found = true;
            r->volume = pa_cvolume_max(&info->volume);
        }
    }

    // ---- levels changed elsewhere (on the server's thread, lock held) ----

    struct Watch {
        Impl* d;
        quint64 serial;
    };
    // Questions about the watched input still waiting for their answer; kept
    // here so that those cut off by a disconnect are freed with the mixer.
    std::list<Watch> watches;

    static void onEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
            if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE
                && d->selectedIndex != PA_INVALID_INDEX) {
                if (pa_operation* op = pa_context_get_source_output_info(c, index, &Impl::onStream, d))
                    pa_operation_unref(op);
            }
            return;
        }
        if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE
            && (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE) {
            // An input came or went: the list of what can be chosen changes.
            PulseMixer* owner = d->owner;
            QMetaObject::invokeMethod(&d->notifier, [owner] {
                if (owner->onInputsChanged)
                    owner->onInputsChanged();
            }, Qt::QueuedConnection);
            return;
        }
        if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE
            || (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE
            || index != d->selectedIndex)
            return;
        d->watches.push_back(Watch{d, d->writeSerial});
        Watch* watch = &d->watches.back();
        if (pa_operation* op = pa_context_get_source_info_by_index(c, index, &Impl::onWatchedSource, watch))
            pa_operation_unref(op);
        else
            d->watches.pop_back();
    }

    // ---- the program's recordings stay on the chosen input (lock held) ----

    // Both servers move a recording whose input was the default one along
    // with the default (a jack pulled out often makes a monitor the default),
    // and move one whose input went away to another input. Either way the
    // program would go on recording sound the user never chose, as if
    // nothing had happened. A recording of this process found on another
    // input is moved back, which also ties it to the chosen input for good;
    // when the chosen input is gone the recording is ended, so that the
    // meter and the recorder see their input end.
    static void onStream(pa_context* c, const pa_source_output_info* info, int eol, void* userdata)
    {
        auto* d = static_cast<Impl*>(userdata);
        if (eol || !info || d->selectedIndex == PA_INVALID_INDEX || info->source == d->selectedIndex)
            return;
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pid || QByteArray(pid) != QByteArray::number(qint64(::getpid())))
            return;
        void* stream = reinterpret_cast<void*>(quintptr(info->index));
        if (pa_operation* op = pa_context_move_source_output_by_index(c, info->index, d->selectedIndex,
                                                                      &Impl::onMovedBack, stream))
            pa_operation_unref(op);
    }

    static void onMovedBack(pa_context* c, int success, void* userdata)
    {
        if (success)
            return;
        if (pa_operation* op = pa_context_kill_source_output(c, uint32_t(quintptr(userdata)), nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void onWatchedSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* watch = static_cast<Watch*>(userdata);
        Impl* d = watch->d;
        if (eol) {
            d->watches.remove_if([watch](const Watch& w) { return &w == watch; });
            return;
        }
        if (!info || info->index != d->selectedIndex)
            return;
        // A write of ours since the question was asked makes the answer old:
        // the change that write causes is looked at by itself.
        if (watch->serial != d->writeSerial)
            return;
        const qint32 now = levelFromVolume(pa_cvolume_max(&info->volume));
        if (now == d->level)
            return;   // our own write coming back, or no change of level
        for (const auto& write : d->recentWrites)
            if (write.first == now && std::chrono::steady_clock::now() - write.second < RecentWrite)
                return;
        d->level = now;
        const quint64 serial = watch->serial;
        PulseMixer* owner = d->owner;
        QMetaObject::invokeMethod(&d->notifier, [owner, d, now, serial] {
            pa_threaded_mainloop_lock(d->loop);
            const bool stale = serial != d->writeSerial;
            pa_threaded_mainloop_unlock(d->loop);
            if (!stale && owner->onRecVolumeChanged)
                owner->onRecVolumeChanged(now);
        }, Qt::QueuedConnection);
    }
};

PulseMixer::PulseMixer(std::function<bool(const QByteArray&)> canCaptureMonitor, int timeoutMs)
    : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->canCaptureMonitor = std::move(canCaptureMonitor);
    d->timeoutMs = timeoutMs;
    if (!d->connect())
        d->disconnect();
}

PulseMixer::~PulseMixer()
{
    d->disconnect();
}

bool PulseMixer::connected() const
{
    if (!d->loop)
        return false;
    pa_threaded_mainloop_lock(d->loop);
    const bool alive = !d->dead;
    pa_threaded_mainloop_unlock(d->loop);
    return alive;
}

std::optional<SourceSnapshot> PulseMixer::serverSources() const
{
    if (!d->loop)
        return std::nullopt;
    pa_threaded_mainloop_lock(d->loop);
    std::optional<SourceSnapshot> snap = d->readSources();
    pa_threaded_mainloop_unlock(d->loop);
    return snap;
}

bool PulseMixer::switchPort(const QByteArray& source, const QByteArray& port)
{
    if (!d->loop)
        return false;
    pa_threaded_mainloop_lock(d->loop);
    Impl::SuccessResult result{d.get()};
    const bool ok = !d->dead
        && d->waitFor(pa_context_set_source_port_by_name(d->context, source.constData(), port.constData(),
                                                         &Impl::onSuccess, &result))
        && result.success;
    pa_threaded_mainloop_unlock(d->loop);
    return ok;
}

std::vector<RecordInput> PulseMixer::recordInputs(qint32 type) const
{
    const std::optional<SourceSnapshot> snap = serverSources();
    if (!snap)
        return {};
    std::vector<RecordInput> out;
    for (const SourceChoice& choice :
         chooseSources(type, snap->sources, snap->defaultSource, snap->defaultSinkMonitor, d->canCaptureMonitor)) {
        for (const ServerSource& s : snap->sources)
            if (s.name == choice.source)
                out.push_back(RecordInput{s.name, s.description});
    }
    return out;
}

void PulseMixer::setRecordSource(qint32 type, const QByteArray& input)
{
    // Type 0 is "nothing selected": the input chosen before stays chosen.
    if (type == SourceKeep)
        return;

    const std::optional<SourceSnapshot> snap = serverSources();
    std::vector<SourceChoice> choices;
    if (snap)
        choices = chooseSources(type, snap->sources, snap->defaultSource, snap->defaultSinkMonitor,
                                d->canCaptureMonitor);
    if (choices.empty()) {
        if (onMixerError)
            onMixerError(QStringLiteral("The sound card has no recording source of type %1.").arg(type),
                         ErrorNoSuchSource);
        return;
    }
    const SourceChoice* choice = &choices.front();
    if (!input.isEmpty()) {
        choice = nullptr;
        for (const SourceChoice& c : choices)
            if (c.source == input)
                choice = &c;
    }

    if (d->loop)
        pa_threaded_mainloop_lock(d->loop);
    // An input asked for by name that has just gone: chosen all the same, so
    // that nothing records another input in its place.
    d->selected = choice ? choice->source : input;
    d->selectedIndex = PA_INVALID_INDEX;
    for (const ServerSource& source : snap->sources) {
        if (choice && source.name == choice->source) {
            d->selectedIndex = source.index;
            d->selectedChannels = source.channels;
        }
    }
    if (d->loop)
        pa_threaded_mainloop_unlock(d->loop);
    // Only the input the user ends up with has its port switched: the port
    // decides what the card records, and is the user's setting otherwise.
    if (choice && !choice->port.isEmpty())
        switchPort(choice->source, choice->port);
}

void PulseMixer::setRecordVolume(qint32 level)
{
    level = std::clamp(level, 0, 100);
    if (!d->loop) {
        d->level = level;
        return;
    }
    pa_threaded_mainloop_lock(d->loop);
    ++d->writeSerial;
    d->level = level;
    const auto now = std::chrono::steady_clock::now();
    while (!d->recentWrites.empty() && now - d->recentWrites.front().second >= Impl::RecentWrite)
        d->recentWrites.pop_front();
    d->recentWrites.emplace_back(level, now);
    if (!d->dead && !d->selected.isEmpty()) {
        pa_cvolume volume;
        pa_cvolume_set(&volume, unsigned(std::clamp(d->selectedChannels, 1, int(PA_CHANNELS_MAX))),
                       volumeFromLevel(level));
        Impl::SuccessResult result{d.get()};
        d->waitFor(pa_context_set_source_volume_by_name(d->context, d->selected.constData(), &volume,
                                                        &Impl::onSuccess, &result));
    }
    pa_threaded_mainloop_unlock(d->loop);
}

qint32 PulseMixer::recordVolume() const
{
    if (!d->loop)
        return d->level;
    pa_threaded_mainloop_lock(d->loop);
    if (!d->dead && !d->selected.isEmpty()) {
        Impl::VolumeResult result{d.get()};
        pa_operation* op = pa_context_get_source_info_by_name(d->context, d->selected.constData(),
                                                              &Impl::onSourceVolume, &result);
        if (d->waitFor(op) && result.found)
            d->level = levelFromVolume(result.volume);
    }
    const qint32 level = d->level;
    pa_threaded_mainloop_unlock(d->loop);
    return level;
}

void PulseMixer::setRecordMute1(qint16 mute)
{
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    if (!d->dead && !d->selected.isEmpty()) {
        Impl::SuccessResult result{d.get()};
        d->waitFor(pa_context_set_source_mute_by_name(d->context, d->selected.constData(), mute != 0,
                                                      &Impl::onSuccess, &result));
    }
    pa_threaded_mainloop_unlock(d->loop);
}

void PulseMixer::setRecordMute2(qint16 mute)
{
    setRecordMute1(mute);
}

QByteArray PulseMixer::selectedSourceId() const
{
    if (!d->loop)
        return d->selected;
    pa_threaded_mainloop_lock(d->loop);
    const QByteArray id = d->selected;
    pa_threaded_mainloop_unlock(d->loop);
    return id;
}

} // namespace platform
