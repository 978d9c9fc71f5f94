// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/setup/SourceLevelPage.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "core/common/RecordFormat.h"
#include "core/services/MessageBoxes.h"
#include "platform/devices/WaveInput.h"
#include "platform/pulse/Mixer.h"
#include "platform/widgets/LevelMeter.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/PageKit.h"

#include <QComboBox>
#include <QFrame>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <optional>

using platform::MsgIcon;

namespace setup {

namespace {

// The meter cannot show the input: there is none, or the one picked is gone.
void warnNoMeter(platform::MessageBoxes& msg)
{
    // Kept as users know it: "a incompatable", as the box has always said it.
    msg.show(QStringLiteral("The Wave-In Meter could not be started. You may have a incompatable sound card.\r\n"
                            "Spoolwright will continue, but you won't be able to use the meter."),
             QStringLiteral("No Wave-In Device"), platform::MsgIcon::Warning);
}

} // namespace

const QStringList SourceLevelPage::SourceNames{
    QStringLiteral("Line-In"), QStringLiteral("Microphone"), QStringLiteral("Wave"),
    QStringLiteral("Midi"),    QStringLiteral("CD Audio"),   QStringLiteral("Phone"),
    QStringLiteral("Aux"),     QStringLiteral("Digital In"), QStringLiteral("Analog In")};

SourceLevelPage::SourceLevelPage(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.flow.panel(Page::VolumeSetup);
    app::makeTitle(p, QStringLiteral("Volume Setup"));

    auto* Picture9 = new QFrame(p);
    Picture9->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    app::placeTw(Picture9, 240, 660, 4500, 2160);
    app::makeLabel(Picture9, QStringLiteral("Select the recording port:"), 120, 90, 4200, 300, false);
    cboRec = new QComboBox(Picture9);
    app::placeTw(cboRec, 120, 390, 2700, 330);
    sliRecVol = new QSlider(Qt::Horizontal, Picture9);
    sliRecVol->setRange(0, 100);
    sliRecVol->setTickPosition(QSlider::TicksBelow);
    sliRecVol->setTickInterval(10);
    sliRecVol->setPageStep(10);
    app::placeTw(sliRecVol, 120, 810, 4260, 390);
    WaveRecMeter = new platform::LevelMeter(Picture9);
    app::placeTw(WaveRecMeter, 120, 1260, 4260, 810);

    app::makeLabel(
        p,
        QStringLiteral("Advance the tape to music. Using your tape player's volume dial, and if necessary the slider "
                       "above, adjust the volume until the meter stays mostly in the green area."),
        240, 2880, 4500, 960);
    app::makeLabel(p, QStringLiteral("Rewind the tape and click Next to continue."), 240, 3870, 4500, 300, false);
    app::makeHelpLink(wz, p, QStringLiteral("More Information"), 4, 240, 4200, 2400, 300);

    // The user's pick is the list's click; the program's own selections go
    // through selectRec, which applies the choice itself.
    connect(cboRec, &QComboBox::activated, this, [this] { cboRec_Click(); });
    // Every position the user moves the slider through is a scroll; the
    // program's own moves are made with the signals blocked (setSlider).
    connect(sliRecVol, &QSlider::valueChanged, this, [this] { sliRecVol_Scroll(); });

    auto& mixer = wz.s.Mixer;
    mixer.onMixerError = [this](const QString& message, qint32 number) { Mixer_MixerError(message, number); };
    mixer.onRecVolumeChanged = [this](qint32 level) { Mixer_RecVolumeChanged(level); };
    mixer.onPlayVolumeChanged = [this](qint32 level) { Mixer_PlayVolumeChanged(level); };
    mixer.onInputsChanged = [this] { Mixer_InputsChanged(); };

    auto* meter = WaveRecMeter;
    wz.s.WaveMeterIn.onSamples = [meter](const qint16* samples, int frames) { meter->addSamples(samples, frames); };
    wz.s.WaveMeterIn.onActiveChanged = [meter](bool active) { meter->setActive(active); };

    wz.flow.attach(Page::VolumeSetup, *this);
}

PageButtons SourceLevelPage::buttons(Page) const
{
    // The disk check speaks for Record Options only; this page can always go
    // on, also on the way back from there.
    return {true, true, true};
}

SourceLevelPage::~SourceLevelPage()
{
    // The services outlive the page: nothing may call back into it.
    wz_.s.Mixer.onMixerError = nullptr;
    wz_.s.Mixer.onRecVolumeChanged = nullptr;
    wz_.s.Mixer.onPlayVolumeChanged = nullptr;
    wz_.s.Mixer.onInputsChanged = nullptr;
    wz_.s.WaveMeterIn.onSamples = nullptr;
    wz_.s.WaveMeterIn.onActiveChanged = nullptr;
}

std::int16_t SourceLevelPage::GetRecValue(const QString& text)
{
    // Only spaces are trimmed: "CD Audio" gives "CD".
    QString key = text.left(3).toUpper();
    while (key.startsWith(u' '))
        key.remove(0, 1);
    while (key.endsWith(u' '))
        key.chop(1);
    static const struct {
        const char* key;
        mixer::SourceType type;
    } keys[] = {
        {"LIN", mixer::SourceLineIn}, {"MIC", mixer::SourceMicrophone}, {"WAV", mixer::SourceWave},
        {"MID", mixer::SourceMidi},   {"CD", mixer::SourceCdAudio},     {"PHO", mixer::SourcePhone},
        {"AUX", mixer::SourceAux},    {"DIG", mixer::SourceDigitalIn},  {"ANA", mixer::SourceAnalogIn},
    };
    for (const auto& k : keys)
        if (key == QLatin1String(k.key))
            return std::int16_t(k.type);
    return mixer::SourceKeep;
}

QString SourceLevelPage::mixerFile() const
{
    return common::AddBackslash(wz_.ConfigFolder) + QStringLiteral("mixer.txt");
}

void SourceLevelPage::selectRec(int index)
{
    {
        const QSignalBlocker quiet(cboRec);
        cboRec->setCurrentIndex(index);
    }
    applyChosenSource();
}

void SourceLevelPage::setSlider(int value)
{
    if (value < sliRecVol->minimum() || value > sliRecVol->maximum())
        return;
    const QSignalBlocker quiet(sliRecVol);
    sliRecVol->setValue(value);
}

QString SourceLevelPage::entryName(const QString& typeName, const QString& description)
{
    QString shown = description;
    shown.replace(u'"', u'\'');
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return typeName + QStringLiteral(" (") + shown + u')';
}

int SourceLevelPage::fillList()
{
    auto& mixer = wz_.s.Mixer;
    const QSignalBlocker quiet(cboRec);
    cboRec->clear();
    int lastTypeFirst = -1;
    for (const QString& name : SourceNames) {
        const std::vector<platform::RecordInput> inputs = mixer.recordInputs(GetRecValue(name));
        lastTypeFirst = inputs.empty() ? -1 : cboRec->count();
        // A type only one input has keeps its plain name (and is the mixer's
        // own choice); several are told apart by their descriptions, and
        // each entry names its input.
        if (inputs.size() == 1) {
            cboRec->addItem(name);
            cboRec->setItemData(cboRec->count() - 1, inputs.front().key, InputKeyRole);
            continue;
        }
        const std::vector<QString> shown = entryNames(name, inputs);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            cboRec->addItem(shown[i], inputs[i].id);
            cboRec->setItemData(cboRec->count() - 1, inputs[i].key, InputKeyRole);
        }
    }
    return lastTypeFirst;
}

std::vector<QString> SourceLevelPage::entryNames(const QString& typeName,
                                                 const std::vector<platform::RecordInput>& inputs)
{
    // Two identical decks have one description. They are numbered in the
    // order of their keys, which stay with each device (where it is plugged,
    // its serial number), so that "#2" is the same deck at every start and
    // whichever was plugged in first; the first keeps the plain entry.
    std::vector<QString> shown;
    for (const platform::RecordInput& input : inputs) {
        std::vector<QByteArray> keys;
        for (const platform::RecordInput& other : inputs)
            if (other.description == input.description)
                keys.push_back(other.key);
        std::sort(keys.begin(), keys.end());
        const auto place = std::lower_bound(keys.begin(), keys.end(), input.key) - keys.begin();
        shown.push_back(place == 0 ? entryName(typeName, input.description)
                                   : entryName(typeName, input.description + QStringLiteral(" #%1").arg(place + 1)));
    }
    return shown;
}

int SourceLevelPage::firstEntryOfType(const QString& text) const
{
    for (const QString& name : SourceNames) {
        if (text != name && !text.startsWith(name + QStringLiteral(" (")))
            continue;
        for (int i = 0; i < cboRec->count(); ++i) {
            const QString entry = cboRec->itemText(i);
            if (entry == name || entry.startsWith(name + QStringLiteral(" (")))
                return i;
        }
    }
    return -1;
}

void SourceLevelPage::LoadMixer()
{
    // The list holds the sources the mixer has, in table order. The mixer is
    // only asked, not set: trying each type would switch the card's port,
    // turn up and unmute inputs the user never chose, and leave the last one
    // tried so. The selection it ends with is what trying each in turn gives:
    // the last type when the mixer has it (its first input), otherwise none.
    const int lastTypeFirst = fillList();
    {
        const QSignalBlocker quiet(cboRec);
        cboRec->setCurrentIndex(lastTypeFirst);
    }

    bool applied = false;
    const QString path = mixerFile();
    if (common::FileExists(path)) {
        QString savedName;
        // A level that is missing, unreadable or beyond the slider is no
        // level at all: the input keeps the one it has. Taken as 0 it would
        // silence the recording without a word.
        std::optional<int> savedLevel;
        // The device's key, on a third line; files written before it was
        // kept have two, and are matched by the entry's text alone.
        QByteArray savedKey;
        if (auto reader = common::RecordReader::fromFile(path)) {
            if (auto name = reader->readText())
                savedName = *name;
            if (auto level = reader->readNumber()) {
                const double rounded = common::roundHalfEven(*level);
                if (rounded >= sliRecVol->minimum() && rounded <= sliRecVol->maximum())
                    savedLevel = int(rounded);
            }
            if (auto key = reader->readText())
                savedKey = key->toUtf8();
        }
        // The saved device, found by its key among the entries of the saved
        // type, whatever its entry reads now (a twin plugged in or pulled
        // out changes the numbers).
        int byKey = -1;
        if (!savedKey.isEmpty()) {
            const std::int16_t savedType = GetRecValue(savedName);
            for (int i = 0; i < cboRec->count() && byKey < 0; ++i) {
                if (GetRecValue(cboRec->itemText(i)) == savedType
                    && cboRec->itemData(i, InputKeyRole).toByteArray() == savedKey)
                    byKey = i;
            }
        }
        // Every entry that matches is applied, not only the first.
        const int entries = cboRec->count();
        for (int i = 0; i < entries; ++i) {
            if (i >= cboRec->count())
                continue;
            if (byKey >= 0 ? i != byKey : cboRec->itemText(i) != savedName)
                continue;
            selectRec(i);
            applyChosenSource();
            if (savedLevel) {
                setSlider(*savedLevel);
                applyLevel();
            }
            applied = true;
        }
        // An input saved by name that is not there now (a deck unplugged, or
        // now one of several): the type's first input stands in for it.
        if (!applied) {
            const int first = firstEntryOfType(savedName);
            if (first >= 0) {
                selectRec(first);
                applyChosenSource();
                if (savedLevel) {
                    setSlider(*savedLevel);
                    applyLevel();
                }
                applied = true;
            }
        }
    }

    // The source chosen is set up once it is known: the default selection
    // when nothing was restored, else the first entry.
    if (!applied && cboRec->currentIndex() >= 0) {
        applyChosenSource();
    } else if (cboRec->currentIndex() < 0 && cboRec->count() > 0) {
        selectRec(0);
        applyChosenSource();
    } else if (cboRec->count() == 0) {
        // No source to set up: the slider shows the level one would get.
        setSlider(50);
    }
}

void SourceLevelPage::SetRec()
{
    auto& mixer = wz_.s.Mixer;
    mixer.setRecordSource(GetRecValue(cboRec->currentText()), cboRec->currentData().toByteArray());
    mixer.setRecordVolume(50);
    mixer.setRecordMute1(0);
    mixer.setRecordMute2(0);
    mixer.setSelection(0);
    mixer.setPlayVolume(50);
    setSlider(mixer.recordVolume());

    // The meter and the recorder capture the input the mixer has chosen.
    const QByteArray source = mixer.selectedSourceId();
    wz_.s.WaveMeterIn.setSourceId(source);
    wz_.s.RecIn.setSourceId(source);
}

void SourceLevelPage::applyChosenSource()
{
    if (cboRec->currentIndex() < 0)
        return;
    // The list shows what the server had at its last report; a deck pulled
    // out since (or while the list was open) is still in it. Set up, it
    // would leave the meter and the recorder on an input that is not there,
    // and a run would record nothing without a word.
    if (!selectedInputIsThere()) {
        refuseGoneInput();
        return;
    }
    SetRec();
}

bool SourceLevelPage::selectedInputIsThere() const
{
    const std::vector<platform::RecordInput> inputs = wz_.s.Mixer.recordInputs(GetRecValue(cboRec->currentText()));
    const QByteArray id = cboRec->currentData().toByteArray();
    if (id.isEmpty())
        return !inputs.empty();
    return std::any_of(inputs.begin(), inputs.end(), [&](const platform::RecordInput& in) { return in.id == id; });
}

void SourceLevelPage::refuseGoneInput()
{
    auto& mixer = wz_.s.Mixer;
    const QByteArray chosen = mixer.selectedSourceId();
    fillList();
    int keep = -1;
    for (int i = 0; i < cboRec->count() && keep < 0 && !chosen.isEmpty(); ++i) {
        const QByteArray id = cboRec->itemData(i).toByteArray();
        const std::vector<platform::RecordInput> inputs = mixer.recordInputs(GetRecValue(cboRec->itemText(i)));
        if (id == chosen || (id.isEmpty() && inputs.size() == 1 && inputs.front().id == chosen))
            keep = i;
    }
    {
        const QSignalBlocker quiet(cboRec);
        cboRec->setCurrentIndex(keep);
    }
    warnNoMeter(wz_.s.msg);
}

void SourceLevelPage::applyLevel()
{
    const int level = sliRecVol->value();
    wz_.s.Mixer.setRecordVolume(level);
    wz_.s.Mixer.setPlayVolume(level);
}

void SourceLevelPage::dropRefusedSource(std::int32_t errNo)
{
    if (errNo != platform::Mixer::ErrorNoSuchSource || cboRec->count() < 1)
        return;
    const QSignalBlocker quiet(cboRec);
    const int last = cboRec->count() - 1;
    const bool wasSelected = cboRec->currentIndex() == last;
    cboRec->removeItem(last);
    // Removing the selected entry leaves nothing selected.
    if (wasSelected)
        cboRec->setCurrentIndex(-1);
}

void SourceLevelPage::followServerLevel(std::int32_t level)
{
    setSlider(level);
    applyLevel();
}

void SourceLevelPage::followInputs()
{
    // The entry chosen stays chosen while its input is there, also when its
    // name changes (a second deck of its type plugged in, or pulled out). Its
    // input is not set up again: it is the same input, as the user left it.
    auto& mixer = wz_.s.Mixer;
    const bool hadChoice = cboRec->currentIndex() >= 0;
    const std::int16_t type = GetRecValue(cboRec->currentText());
    const QByteArray chosen = mixer.selectedSourceId();
    fillList();
    int keep = -1;
    if (hadChoice && type != 0) {
        const std::vector<platform::RecordInput> inputs = mixer.recordInputs(type);
        for (int i = 0; i < cboRec->count() && keep < 0; ++i) {
            if (GetRecValue(cboRec->itemText(i)) != type)
                continue;
            const QByteArray id = cboRec->itemData(i).toByteArray();
            if (id == chosen || (id.isEmpty() && inputs.size() == 1 && inputs.front().id == chosen))
                keep = i;
        }
    }
    const QSignalBlocker quiet(cboRec);
    cboRec->setCurrentIndex(keep);
}

void SourceLevelPage::showVolumeSetup()
{
    wz_.flow.go(Page::VolumeSetup);
    if (wz_.s.WaveMeterIn.deviceAvailability() != 0) {
        wz_.s.WaveMeterIn.start();
    } else {
        warnNoMeter(wz_.s.msg);
    }
}

void SourceLevelPage::resumeMeter()
{
    // No warning here: Cable Hookup's Next already told of a missing device.
    auto& in = wz_.s.WaveMeterIn;
    if (!in.isActive() && in.deviceAvailability() != 0)
        in.start();
}

void SourceLevelPage::saveChoiceAndGoOn()
{
    // The choice is only a convenience for the next start: a folder that
    // cannot be written to loses it and nothing else.
    common::RecordWriter out;
    out.text(cboRec->currentText());
    out.endRecord();
    out.integer(sliRecVol->value());
    out.endRecord();
    // Which device it is, for twins that share the entry's text: a line
    // that a program reading only the first two leaves alone.
    const QByteArray key = cboRec->currentData(InputKeyRole).toByteArray();
    if (!key.isEmpty()) {
        out.text(QString::fromUtf8(key));
        out.endRecord();
    }
    QSaveFile file(mixerFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(out.bytes());
        file.commit();
    }

    wz_.flow.go(Page::RecordOptions);
}

} // namespace setup
