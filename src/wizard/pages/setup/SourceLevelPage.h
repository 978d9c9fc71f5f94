// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/pulse/Mixer.h"
#include "wizard/kit/Wizard.h"

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <vector>

class QComboBox;
class QFrame;
class QSlider;

namespace platform {
class LevelMeter;
} // namespace platform

namespace setup {

// The Volume Setup page (10): the recording source, its level, the saved
// choice in "mixer.txt" and the live level meter.
class SourceLevelPage : public QObject, public WizardPage {
    Q_OBJECT
public:
    explicit SourceLevelPage(Wizard& wz);
    ~SourceLevelPage() override;

    PageButtons buttons(Page page) const override;

    // The sources in the order they are offered; the mixer is asked for
    // each, and the list keeps those it has.
    static const QStringList SourceNames;
    // The mixer's code of a source name, from its first three characters:
    // 1..9 in the order of SourceNames, 0 for anything else.
    static std::int16_t GetRecValue(const QString& text);

    // Start-up: fills the list with the sources the mixer has (asking it,
    // changing nothing), then restores the choice saved in "mixer.txt" or
    // applies a default: only that source is set up on the mixer.
    void LoadMixer();
    void SetRec();

    // The wizard's handler names, which the controls, the mixer's events,
    // the window's Next and the tests call: each forwards to the method that
    // does the work.
    void cboRec_Click() { applyChosenSource(); }
    void sliRecVol_Click() { applyLevel(); }
    void sliRecVol_Scroll() { applyLevel(); }
    void Mixer_MixerError(const QString&, std::int32_t errNo) { dropRefusedSource(errNo); }
    void Mixer_RecVolumeChanged(std::int32_t newVolume) { followServerLevel(newVolume); }
    void Mixer_PlayVolumeChanged(std::int32_t newVolume) { followServerLevel(newVolume); }
    void Mixer_InputsChanged() { followInputs(); }
    void Page5Next() { showVolumeSetup(); }
    void Page10Next() { saveChoiceAndGoOn(); }

    // Back from Record Options to this page. A run started there stopped the
    // meter to take the input; an abandoned one left it off, and the page
    // would show a dead meter until the user went back to Cable Hookup.
    void resumeMeter();

    // Selects an entry as the program does: the list's click follows, also
    // when the entry was selected already.
    void selectRec(int index);
    // Moves the slider without it counting as the user's move; a value
    // outside its range is refused and the slider stays where it is.
    void setSlider(int value);

    QString mixerFile() const;

    // The entry of one of several inputs of a type: "Analog In (USB Audio
    // CODEC Analog Stereo)". The description's double quotes become single
    // ones, so that the entry stays one field of "mixer.txt".
    static QString entryName(const QString& typeName, const QString& description);
    // The entries of a type's inputs, in their order. Inputs that share a
    // description are told apart by a number after it, in the order of
    // their keys: "Analog In (USB Audio CODEC Analog Stereo #2)".
    static std::vector<QString> entryNames(const QString& typeName, const std::vector<platform::RecordInput>& inputs);
    // Where each entry keeps its input's key (RecordInput::key).
    static constexpr int InputKeyRole = Qt::UserRole + 1;

    QComboBox* cboRec = nullptr;
    QSlider* sliRecVol = nullptr;
    platform::LevelMeter* WaveRecMeter = nullptr;

private:
    // The chosen entry's source is set up on the mixer.
    void applyChosenSource();
    // The slider's level goes to the mixer.
    void applyLevel();
    // The mixer has no source of the type last asked for: that entry goes.
    void dropRefusedSource(std::int32_t errNo);
    // A level changed outside the program: the slider shows it.
    void followServerLevel(std::int32_t level);
    // An input came or went: the list follows, and keeps the chosen entry
    // while its input is there.
    void followInputs();
    // Whether the input the selected entry names is on the server now.
    bool selectedInputIsThere() const;
    // The entry picked names an input that went after the list was last
    // filled: the list is filled anew, the input chosen before stays chosen
    // (and on the meter), and the user is told the meter cannot show it.
    void refuseGoneInput();
    // Next on Cable Hookup: this page, with the live meter.
    void showVolumeSetup();
    // Next here: the choice saved in "mixer.txt", then Record Options.
    void saveChoiceAndGoOn();

    // Fills the list with the sources the mixer has, asking it and changing
    // nothing: one entry per type, or one per input where a type has several.
    // Returns the index of the last type's first entry, or -1 when the mixer
    // does not have that type.
    int fillList();
    // The index of the first entry of the type `text` names (a type name, or
    // an entry of one of its inputs), or -1.
    int firstEntryOfType(const QString& text) const;

    Wizard& wz_;
};

} // namespace setup
