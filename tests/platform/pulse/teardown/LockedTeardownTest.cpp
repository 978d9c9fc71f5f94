// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pulse/teardown/LockedTeardown.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// Qt Multimedia's client ends its context without its loop's lock while the
// loop's thread runs, which now and then aborts the program in libpulse.
// Every context end of the process must wait for the loop's lock instead:
// here a third thread holds the lock, and a context ended the way Qt ends
// its own (no lock, loop running) must not get through before the lock is
// let go.
TEST(LockedTeardown, AContextEndedFromOutsideItsLoopWaitsForTheLoopsLock)
{
    ASSERT_TRUE(platform::pulse::teardownLocked());
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(pa_threaded_mainloop_start(loop), 0);
    pa_threaded_mainloop_lock(loop);
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "LockedTeardownTest");
    ASSERT_NE(context, nullptr);
    // Connecting gives the context its I/O events on the loop when there is
    // a server; without one it fails, and the lock is still what counts.
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa_threaded_mainloop_unlock(loop);

    for (auto end : {&pa_context_disconnect, &pa_context_unref}) {
        std::atomic<bool> holding{false}, released{false};
        std::thread holder([&] {
            pa_threaded_mainloop_lock(loop);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            released = true;
            pa_threaded_mainloop_unlock(loop);
        });
        while (!holding)
            std::this_thread::yield();
        end(context);
        EXPECT_TRUE(released) << "the context was ended while another thread held its loop's lock";
        holder.join();
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}
