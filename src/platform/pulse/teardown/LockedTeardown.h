// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every libpulse client of a program that links this library, Qt
// Multimedia's own included, ends its context with its loop's lock held
// (LockedTeardown.cpp). The library is beneath everything else of ours and
// needs only libpulse, so both programs link it: the wizard through the
// platform, the output program through the Save Tracks window, whose Listen
// plays through Qt Multimedia.
//
// No code has to call anything here for the mend to be in a program: the
// library's link option names spoolwright_locked_teardown as undefined, so
// the linker always takes LockedTeardown.cpp in, and exports the functions
// it defines, so that libpulse's callers in the shared libraries are bound
// to them.
namespace platform::pulse {

// True when libpulse's own functions were found to hand the calls on to.
// Our clients ask before they make a loop.
bool teardownLocked();

} // namespace platform::pulse
