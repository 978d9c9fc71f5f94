// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/WizardRig.h"
#include "wizard/pages/recording/RecordingRun.h"
#include "wizard/pages/setup/RecordOptionsPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <new>

// A wizard on fakes, brought to the Record Options page, that notes what the
// recording run does: the order of device commands and input starts and
// stops in `trace`, the status text when the recorder is stopped and when the
// waveform is loaded, and whether the timer ran while each box was open.
struct RunRig : WizardRig {
    // With `seconds` > 0 the record-length table holds one row, "Test run",
    // of that length with its flip at `pauseAt`.
    explicit RunRig(int seconds = 0, int pauseAt = 0) : seconds_(seconds), pauseAt_(pauseAt)
    {
        if (seconds > 0)
            writeProgramFile(QStringLiteral("recordtime.dll"),
                             QStringLiteral("\"Test run\",%1,%2\r\n")
                                 .arg(QString::number(seconds / 60.0, 'g', 9), QString::number(pauseAt / 60.0, 'g', 9))
                                 .toLatin1());
        load();
        for (int i = 0; i < 3 && w.CurrentScreen != 1; ++i)
            win().cmdNext_Click();

        meterIn.trace = &trace;
        meterIn.name = QStringLiteral("WaveMeterIn");
        recIn.trace = &trace;
        recIn.name = QStringLiteral("RecIn");
        mmControl.onCommand = [this](const QString& c) {
            trace.append(QStringLiteral("MMControl:") + c);
            if (c == QLatin1String("Stop"))
                statusAtStop = run().lblRecStatus->text();
        };
        auto real = run().showWaveform;
        run().showWaveform = [this, real] {
            ++waveformLoads;
            statusAtLoad = run().lblRecStatus->text();
            // Memory running out is what can stop the drawing.
            if (failWaveform)
                throw std::bad_alloc();
            real();
        };
        msg.whileOpen = [this](const platform::MessageRequest& r) {
            timerRanDuringBox.push_back(run().timRecord->isActive());
            if (onBox)
                onBox(r);
        };
    }

    recording::RecordingRun& run() { return *wz().parts.recording; }
    setup::RecordOptionsPage& options() { return *wz().parts.recordOptions; }

    // Chooses the custom length with `text` in its box.
    void chooseCustom(const QString& text)
    {
        QComboBox* cbo = options().cboRecordFrom;
        const int custom = cbo->findText(QStringLiteral("Custom..."));
        if (custom >= 0)
            cbo->setCurrentIndex(custom);
        options().txtCustom->show();
        options().txtCustom->setText(text);
    }

    // Starts a run from the "Test run" row; a run that starts must have taken
    // its length and flip from that row.
    void startTableRun()
    {
        QComboBox* cbo = options().cboRecordFrom;
        const int row = cbo->findText(QStringLiteral("Test run"));
        if (row >= 0)
            cbo->setCurrentIndex(row);
        options().txtCustom->hide();
        run().Page1Next();
        if (seconds_ > 0 && w.CurrentScreen == 2) {
            EXPECT_EQ(w.RecordSeconds, seconds_) << "the run's length is not the \"Test run\" row's";
            EXPECT_EQ(w.PauseAtSeconds, pauseAt_) << "the run's flip is not the \"Test run\" row's";
            EXPECT_EQ(run().barRecord->maximum(), seconds_);
        }
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            run().timRecord_Timer();
    }

    // Ticks until the run is over; returns the number of ticks.
    int tickToEnd()
    {
        int ticks = 0;
        while (w.CurrentScreen == 2 && ticks < 4000) {
            tick();
            ++ticks;
        }
        return ticks;
    }

    QStringList commandsSince(int from) const { return mmControl.commands().mid(from); }

    QStringList trace;
    QSet<QString>& failingCommands = mmControl.failingCommands;
    bool failWaveform = false;
    int waveformLoads = 0;
    QString statusAtStop;
    QString statusAtLoad;
    std::vector<bool> timerRanDuringBox;
    std::function<void(const platform::MessageRequest&)> onBox;

private:
    int seconds_;
    int pauseAt_;
};
