// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/pulse/teardown/LockedTeardown.h"

#include <pulse/pulseaudio.h>

// What the program's libpulse clients (the mixer, the recorder) share: a
// threaded main loop with one context on it, and waiting for the server
// with a deadline of our own, because a hung server would keep libpulse
// waiting for half a minute.
namespace platform::pulse {

namespace detail {
struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
};

inline void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* d = static_cast<Deadline*>(userdata);
    d->passed = true;
    pa_threaded_mainloop_signal(d->loop, 0);
}
} // namespace detail

// With the loop's lock held: waits until `done` says so, `gone` says the
// context has failed, or `timeoutMs` have passed. The callbacks that change
// what they look at must signal the loop. Returns `done()`.
template <class Done, class Gone>
bool waitUntil(pa_threaded_mainloop* loop, pa_context* context, int timeoutMs, Done done, Gone gone,
               bool* timedOut = nullptr)
{
    detail::Deadline deadline{loop};
    pa_time_event* timer = pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
                                                 &detail::onDeadline, &deadline);
    while (!done() && !deadline.passed && !gone())
        pa_threaded_mainloop_wait(loop);
    if (timer)
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    if (timedOut)
        *timedOut = deadline.passed;
    return done();
}

// Ends the context and frees the loop, whose thread must have been stopped
// (pa_threaded_mainloop_stop) before anything on it was torn down. The order
// of every teardown of ours: stop the loop's thread, then (on the thread that
// made them) disconnect and unref the stream, then the context, then free the
// loop. Nothing of libpulse's then runs on another thread while it is freed.
inline void freeContextAndLoop(pa_threaded_mainloop*& loop, pa_context*& context)
{
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

} // namespace platform::pulse
