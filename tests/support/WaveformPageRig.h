// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/WizardRig.h"
#include "wizard/pages/waveform/WaveformPage.h"
#include "wizard/pages/waveform/WaveformWidgets.h"

#include <QObject>
#include <algorithm>
#include <gtest/gtest.h>

// The Waveform page on a whole wizard with fake devices, and its markers as
// its canvas shows them. Each test brings its own recording.
class WaveformPageRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.load();
        page = rig.wz().parts.waveform;
        ASSERT_NE(page, nullptr);
    }

    const waveform::Marker& marker(int k) const { return page->markerSet().markers[size_t(k)]; }
    // The marker controls on the canvas, counted there: a marker taken away
    // leaves none of its controls behind. Each marker has one body and three
    // labels (its tab, length text and delete image). The widgets declare no
    // meta-object of their own, so they are told apart by their C++ type.
    template <typename Control>
    size_t onCanvas() const
    {
        const QObjectList& children = page->picGraph->children();
        return size_t(std::count_if(children.begin(), children.end(),
                                    [](QObject* c) { return dynamic_cast<Control*>(c) != nullptr; }));
    }
    size_t markerBodies() const { return onCanvas<waveform::MarkerBody>(); }
    size_t canvasLabels() const { return onCanvas<waveform::CanvasLabel>(); }

    WizardRig rig;
    waveform::WaveformPage* page = nullptr;
};
