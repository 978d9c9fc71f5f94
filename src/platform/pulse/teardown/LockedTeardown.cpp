// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Multimedia's own libpulse client (the one behind QMediaDevices,
// QAudioSource and QAudioSink) ends its context with
//     pa_context_disconnect(context); pa_context_unref(context);
//     pa_threaded_mainloop_stop(loop); pa_threaded_mainloop_free(loop);
// without the loop's lock, while the loop's thread still runs (Qt 6.4's
// QPulseAudioEngine::release(), run at exit by its global's destructor and
// whenever its connection fails; later Qt releases take the lock there).
// The disconnect frees the context's I/O events, counting them in the loop's
// io_events_please_scan, while the loop's thread, woken by that very free,
// scans the same list and counter. Now and then the count goes wrong and the
// loop's thread aborts the program: "Assertion 'm->io_events_please_scan ==
// 0' failed ... cleanup_io_events()". That order of teardown, done in a loop
// against the test server, aborted 3 times in 220,000 teardowns; with the
// lock held, not once in 200,000.
//
// libpulse's rule is that a threaded loop's objects are touched only with
// its lock held, or from its own thread. So the program's definitions of
// these functions come first (the dynamic linker resolves Qt's calls to
// them too) and hand each call on to libpulse's own, with the lock of the
// context's loop held when the caller is outside that loop's thread. The
// lock is recursive: a caller that holds it already loses nothing. Our own
// clients (PulseMixer, PulseCapture) stop their loop before they free
// anything on it; for them the lock costs nothing.
#include "platform/pulse/teardown/LockedTeardown.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Real {
    decltype(&pa_threaded_mainloop_new) loopNew = next<decltype(&pa_threaded_mainloop_new)>("pa_threaded_mainloop_new");
    decltype(&pa_threaded_mainloop_free) loopFree
        = next<decltype(&pa_threaded_mainloop_free)>("pa_threaded_mainloop_free");
    decltype(&pa_context_new) contextNew = next<decltype(&pa_context_new)>("pa_context_new");
    decltype(&pa_context_new_with_proplist) contextNewWithProplist
        = next<decltype(&pa_context_new_with_proplist)>("pa_context_new_with_proplist");
    decltype(&pa_context_disconnect) disconnect = next<decltype(&pa_context_disconnect)>("pa_context_disconnect");
    decltype(&pa_context_unref) unref = next<decltype(&pa_context_unref)>("pa_context_unref");
};

const Real& real()
{
    static const Real r;
    return r;
}

// Which threaded loop each context lives on. A context freed by its last
// unref stays listed until its address is used again (the entry is then
// replaced) or its loop is freed: it is only ever looked up by a caller that
// still holds a reference.
struct Registry {
    std::mutex lock;
    std::vector<pa_threaded_mainloop*> loops;
    std::vector<std::pair<pa_context*, pa_threaded_mainloop*>> contexts;

    pa_threaded_mainloop* loopOfApi(pa_mainloop_api* api)
    {
        for (pa_threaded_mainloop* loop : loops)
            if (pa_threaded_mainloop_get_api(loop) == api)
                return loop;
        return nullptr;
    }

    void addContext(pa_context* c, pa_mainloop_api* api)
    {
        if (!c)
            return;
        std::lock_guard<std::mutex> hold(lock);
        pa_threaded_mainloop* loop = loopOfApi(api);
        std::erase_if(contexts, [c](const auto& e) { return e.first == c; });
        if (loop)
            contexts.emplace_back(c, loop);
    }

    pa_threaded_mainloop* loopOf(pa_context* c)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& e : contexts)
            if (e.first == c)
                return e.second;
        return nullptr;
    }
};

// Never destroyed: Qt's client is torn down by its library's finalizer,
// after the program's own statics are gone.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// Calls `f` with the lock of the context's loop held, unless the caller is
// the loop's own thread (which holds it already while it runs callbacks).
template <class F>
void withLoopLocked(pa_context* c, F f)
{
    pa_threaded_mainloop* loop = c ? registry().loopOf(c) : nullptr;
    if (!loop || pa_threaded_mainloop_in_thread(loop)) {
        f();
        return;
    }
    pa_threaded_mainloop_lock(loop);
    f();
    pa_threaded_mainloop_unlock(loop);
}

} // namespace

// The library's link option names this as undefined in every program that
// links it, so that this file is linked in although no code calls into it:
// an interposer only libpulse's callers reach would otherwise be left out.
extern "C" {
extern const int spoolwright_locked_teardown;
const int spoolwright_locked_teardown = 1;
}

namespace platform::pulse {

bool teardownLocked() { return real().disconnect && real().unref && real().loopNew && real().contextNew; }

} // namespace platform::pulse

extern "C" {

pa_threaded_mainloop* pa_threaded_mainloop_new(void)
{
    pa_threaded_mainloop* loop = real().loopNew();
    if (loop) {
        std::lock_guard<std::mutex> hold(registry().lock);
        registry().loops.push_back(loop);
    }
    return loop;
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* loop)
{
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        std::erase(r.loops, loop);
        std::erase_if(r.contexts, [loop](const auto& e) { return e.second == loop; });
    }
    real().loopFree(loop);
}

pa_context* pa_context_new(pa_mainloop_api* api, const char* name)
{
    pa_context* c = real().contextNew(api, name);
    registry().addContext(c, api);
    return c;
}

pa_context* pa_context_new_with_proplist(pa_mainloop_api* api, const char* name, const pa_proplist* proplist)
{
    pa_context* c = real().contextNewWithProplist(api, name, proplist);
    registry().addContext(c, api);
    return c;
}

void pa_context_disconnect(pa_context* c)
{
    withLoopLocked(c, [c] { real().disconnect(c); });
}

void pa_context_unref(pa_context* c)
{
    withLoopLocked(c, [c] { real().unref(c); });
}

} // extern "C"
