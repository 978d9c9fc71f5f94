// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pulse/PulseMixer.h"

#include "platform/pulse/PulseLoop.h"

#include <QMetaObject>
#include <QObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <list>

#include <unistd.h>

namespace platform {

// The scale's 100 % is the server's own.
static_assert(mixer::NormalVolume == PA_VOLUME_NORM);

using mixer::chooseSources;
using mixer::ServerSource;
using mixer::SourceChoice;
using mixer::SourceSnapshot;
using mixer::levelFromVolume;
using mixer::volumeFromLevel;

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
    qint32 level = 50;       // last level known to be on the server
    quint64 writeSerial = 0; // counts our own level writes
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
        const bool ok = pulse::waitUntil(
            loop, context, timeoutMs, finished, [this] { return dead; }, &timedOut);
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
        if (!pulse::teardownLocked())
            return false;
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
        if (const char* bus = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_BUS_PATH); bus && *bus)
            s.deviceKey = bus;
        else if (const char* serial = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_SERIAL); serial && *serial)
            s.deviceKey = serial;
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
        snap.defaultSinkMonitor = mixer::monitorOf(snap.sources, snap.defaultSinkMonitor);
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
            QMetaObject::invokeMethod(
                &d->notifier,
                [owner] {
                    if (owner->onInputsChanged)
                        owner->onInputsChanged();
                },
                Qt::QueuedConnection);
            return;
        }
        if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE
            || (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE || index != d->selectedIndex)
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
        // libpulse hands the callback only a pointer: it carries the
        // stream's index there, and onMovedBack reads the number back,
        // never what it would point to.
        void* stream = reinterpret_cast<void*>(quintptr(info->index)); // NOLINT(performance-no-int-to-ptr)
        if (pa_operation* op
            = pa_context_move_source_output_by_index(c, info->index, d->selectedIndex, &Impl::onMovedBack, stream))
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
            return; // our own write coming back, or no change of level
        for (const auto& write : d->recentWrites)
            if (write.first == now && std::chrono::steady_clock::now() - write.second < RecentWrite)
                return;
        d->level = now;
        const quint64 serial = watch->serial;
        PulseMixer* owner = d->owner;
        QMetaObject::invokeMethod(
            &d->notifier,
            [owner, d, now, serial] {
                pa_threaded_mainloop_lock(d->loop);
                const bool stale = serial != d->writeSerial;
                pa_threaded_mainloop_unlock(d->loop);
                if (!stale && owner->onRecVolumeChanged)
                    owner->onRecVolumeChanged(now);
            },
            Qt::QueuedConnection);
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

PulseMixer::~PulseMixer() { d->disconnect(); }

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
                out.push_back(RecordInput{s.name, s.description, s.deviceKey.isEmpty() ? s.name : s.deviceKey});
    }
    return out;
}

void PulseMixer::setRecordSource(qint32 type, const QByteArray& input)
{
    // Type 0 is "nothing selected": the input chosen before stays chosen.
    if (type == mixer::SourceKeep)
        return;

    const std::optional<SourceSnapshot> snap = serverSources();
    std::vector<SourceChoice> choices;
    if (snap)
        choices
            = chooseSources(type, snap->sources, snap->defaultSource, snap->defaultSinkMonitor, d->canCaptureMonitor);
    if (choices.empty()) {
        if (onMixerError)
            onMixerError(QStringLiteral("The sound card has no recording source of type %1.").arg(type),
                         ErrorNoSuchSource);
        return;
    }
    const SourceChoice* choice = mixer::pickChoice(choices, input);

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
        d->waitFor(pa_context_set_source_volume_by_name(d->context, d->selected.constData(), &volume, &Impl::onSuccess,
                                                        &result));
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
        pa_operation* op
            = pa_context_get_source_info_by_name(d->context, d->selected.constData(), &Impl::onSourceVolume, &result);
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
        d->waitFor(pa_context_set_source_mute_by_name(d->context, d->selected.constData(), mute != 0, &Impl::onSuccess,
                                                      &result));
    }
    pa_threaded_mainloop_unlock(d->loop);
}

void PulseMixer::setRecordMute2(qint16 mute) { setRecordMute1(mute); }

QByteArray PulseMixer::selectedSourceId() const
{
    if (!d->loop)
        return d->selected;
    pa_threaded_mainloop_lock(d->loop);
    QByteArray id = d->selected;
    pa_threaded_mainloop_unlock(d->loop);
    return id;
}

} // namespace platform
