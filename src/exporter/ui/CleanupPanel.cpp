// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/ui/CleanupPanel.h"

#include "core/services/MessageBoxes.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

using platform::MsgButtons;
using platform::MsgIcon;

namespace exporter {

namespace {

const QString kListenCaption = QStringLiteral("Listen");
constexpr int kSliderSteps = 1000;
// The output's buffer: short, so that a Before/After switch is heard at
// once, yet long enough to ride out a busy moment of the window.
constexpr int kOutputBufferMs = 150;

QString minutesAndSeconds(qint64 frames, int rate)
{
    const qint64 s = rate > 0 ? frames / rate : 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CleanupPanel::CleanupPanel(platform::MessageBoxes& msg, QWidget* parent)
    : QGroupBox(QStringLiteral("Clean-up"), parent), msg_(msg)
{
    clicksCheck = new QCheckBox(QStringLiteral("Remove clicks"), this);
    strengthCombo = new QComboBox(this);
    strengthCombo->addItem(QStringLiteral("Light"), int(ClickStrength::Light));
    strengthCombo->addItem(QStringLiteral("Normal"), int(ClickStrength::Normal));
    strengthCombo->addItem(QStringLiteral("Strong"), int(ClickStrength::Strong));
    strengthCombo->setCurrentIndex(1);
    strengthCombo->setEnabled(false);
    humCombo = new QComboBox(this);
    humCombo->addItem(QStringLiteral("Off"), int(HumMode::Off));
    humCombo->addItem(QStringLiteral("Auto"), int(HumMode::Auto));
    humCombo->addItem(QStringLiteral("50 Hz"), int(HumMode::Hz50));
    humCombo->addItem(QStringLiteral("60 Hz"), int(HumMode::Hz60));
    rumbleCheck = new QCheckBox(QStringLiteral("Rumble filter"), this);
    // Two set lines rather than a wrapped paragraph: a wrapped label in the
    // window's tall layout is given less height than its lines need once
    // the window is short of room, and its last line is cut off.
    note = new QLabel(QStringLiteral("Clean-up changes only the saved files: the track files stay as recorded.\n"
                                     "Records: clicks and rumble. Hum: any source that has it. Tapes: usually none."),
                      this);

    fromSlider = new QSlider(Qt::Horizontal, this);
    fromSlider->setRange(0, kSliderSteps);
    fromSlider->setToolTip(QStringLiteral("Where in the selected track Listen starts"));
    fromLabel = new QLabel(this);
    listenButton = new QPushButton(kListenCaption, this);
    beforeButton = new QRadioButton(QStringLiteral("Before"), this);
    afterButton = new QRadioButton(QStringLiteral("After"), this);
    afterButton->setChecked(true);
    auto* sides = new QButtonGroup(this);
    sides->addButton(beforeButton);
    sides->addButton(afterButton);
    excerptView = new ExcerptView(this);
    clicksLabel = new QLabel(this);

    auto* choices = new QHBoxLayout;
    choices->addWidget(clicksCheck);
    choices->addWidget(strengthCombo);
    choices->addSpacing(16);
    choices->addWidget(new QLabel(QStringLiteral("Remove hum:"), this));
    choices->addWidget(humCombo);
    choices->addSpacing(16);
    choices->addWidget(rumbleCheck);
    choices->addStretch(1);
    auto* listen = new QHBoxLayout;
    listen->addWidget(new QLabel(QStringLiteral("Listen from:"), this));
    listen->addWidget(fromSlider, 1);
    listen->addWidget(fromLabel);
    listen->addWidget(listenButton);
    listen->addWidget(beforeButton);
    listen->addWidget(afterButton);
    auto* picture = new QHBoxLayout;
    picture->addWidget(excerptView, 1);
    picture->addWidget(clicksLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(note);
    layout->addLayout(listen);
    layout->addLayout(picture);

    setTrack(QString(), QString());
    poll_.setInterval(40);
    connect(&poll_, &QTimer::timeout, this, &CleanupPanel::pollOutput);
    connect(clicksCheck, &QCheckBox::toggled, this, &CleanupPanel::onChoiceChanged);
    connect(strengthCombo, &QComboBox::currentIndexChanged, this, &CleanupPanel::onChoiceChanged);
    connect(humCombo, &QComboBox::currentIndexChanged, this, &CleanupPanel::onChoiceChanged);
    connect(rumbleCheck, &QCheckBox::toggled, this, &CleanupPanel::onChoiceChanged);
    connect(fromSlider, &QSlider::valueChanged, this, &CleanupPanel::updateFromLabel);
    connect(listenButton, &QPushButton::clicked, this, &CleanupPanel::toggleListening);
    connect(beforeButton, &QRadioButton::toggled, this,
            [this](bool on) { showSide(on ? ExcerptFeed::Side::Before : ExcerptFeed::Side::After); });
}

CleanupPanel::~CleanupPanel()
{
    stopListening();
    // Outputs the event loop has not deleted yet, with the feeds they read.
    for (const QPointer<QAudioSink>& old : retired_)
        delete old.data();
}

CleanupSettings CleanupPanel::settings() const
{
    CleanupSettings s;
    if (clicksCheck->isChecked())
        s.clicks = ClickStrength(strengthCombo->currentData().toInt());
    s.hum = HumMode(humCombo->currentData().toInt());
    s.rumble = rumbleCheck->isChecked();
    return s;
}

void CleanupPanel::setSettings(const CleanupSettings& settings)
{
    const QSignalBlocker a(clicksCheck), b(strengthCombo), c(humCombo), d(rumbleCheck);
    clicksCheck->setChecked(settings.clicks != ClickStrength::Off);
    if (settings.clicks != ClickStrength::Off)
        strengthCombo->setCurrentIndex(strengthCombo->findData(int(settings.clicks)));
    strengthCombo->setEnabled(clicksCheck->isChecked() && clicksCheck->isEnabled());
    humCombo->setCurrentIndex(std::max(0, humCombo->findData(int(settings.hum))));
    rumbleCheck->setChecked(settings.rumble);
}

void CleanupPanel::setEditable(bool editable)
{
    // While the album saves, the choices that went into it stay as they are.
    for (QWidget* w : std::initializer_list<QWidget*>{clicksCheck, humCombo, rumbleCheck})
        w->setEnabled(editable);
    strengthCombo->setEnabled(editable && clicksCheck->isChecked());
}

void CleanupPanel::setTrack(const QString& path, const QString& name)
{
    stopListening();
    trackPath_ = path;
    trackName_ = name;
    trackFrames_ = 0;
    trackRate_ = 0;
    if (!path.isEmpty()) {
        QString ignored;
        if (const auto a = probeSource(path, &ignored)) {
            trackFrames_ = a->frames;
            trackRate_ = a->sampleRate;
        }
    }
    listenButton->setEnabled(trackFrames_ > 0);
    fromSlider->setEnabled(trackFrames_ > 0);
    updateFromLabel();
}

void CleanupPanel::onChoiceChanged()
{
    strengthCombo->setEnabled(clicksCheck->isChecked() && clicksCheck->isEnabled());
    // The excerpt playing was cleaned with the old choice: what would be
    // heard as After is no longer what will be saved.
    stopListening();
    emit settingsChanged(settings());
}

void CleanupPanel::updateFromLabel()
{
    const qint64 from = trackFrames_ * fromSlider->value() / kSliderSteps;
    fromLabel->setText(QStringLiteral("%1 of %2")
                           .arg(minutesAndSeconds(from, trackRate_), minutesAndSeconds(trackFrames_, trackRate_)));
}

void CleanupPanel::toggleListening()
{
    if (listening())
        stopListening();
    else
        startPlaying();
}

void CleanupPanel::startPlaying()
{
    if (trackPath_.isEmpty() || trackFrames_ <= 0)
        return;
    QString error;
    const qint64 from = trackFrames_ * fromSlider->value() / kSliderSteps;
    const CleanerFactory cleaner = makeCleaner ? makeCleaner(settings()) : cleanerFor(settings());
    std::optional<Excerpt> made = makeExcerpt(trackPath_, from, kExcerptSeconds, cleaner, &error);
    if (!made) {
        msg_.show(QStringLiteral("The excerpt of \"%1\" cannot be played: %2.").arg(trackName_, error), kListenCaption,
                  MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    excerpt_ = std::move(made);
    const bool after = afterButton->isChecked();
    excerptView->setExcerpt(&*excerpt_, after);
    const qsizetype clicks = qsizetype(excerpt_->clicks.size());
    QString count = QStringLiteral("%1 clicks repaired in this excerpt.").arg(clicks);
    if (settings().clicks == ClickStrength::Off)
        count = QStringLiteral("Remove clicks is off.");
    else if (clicks == 0)
        count = QStringLiteral("No clicks repaired in this excerpt.");
    else if (clicks == 1)
        count = QStringLiteral("1 click repaired in this excerpt.");
    clicksLabel->setText(count);

    // The excerpt, its marks and its count show even when it cannot be heard.
    const QAudioDevice device = chooseOutput ? chooseOutput() : QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        tellNoOutput();
        return;
    }
    feed_ = std::make_unique<ExcerptFeed>(*excerpt_);
    feed_->setSide(after ? ExcerptFeed::Side::After : ExcerptFeed::Side::Before);
    feed_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QAudioFormat format;
    format.setSampleRate(excerpt_->sampleRate);
    format.setChannelCount(excerpt_->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setBufferSize(qsizetype(excerpt_->sampleRate) * feed_->bytesPerFrame() * kOutputBufferMs / 1000);
    sink_->start(feed_.get());
    // Without a sound server the output stays stopped with an error and
    // says nothing more.
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        stopListening();
        tellNoOutput();
        return;
    }
    ++playsStarted_;
    listenButton->setText(QStringLiteral("Stop"));
    poll_.start();
}

void CleanupPanel::tellNoOutput()
{
    msg_.show(QStringLiteral("No sound output was found, so the excerpt cannot be played.\n\n"
                             "Check that the speakers or headphones are connected and switched on, "
                             "and that the sound server is running."),
              kListenCaption, MsgIcon::Warning, MsgButtons::Ok);
}

void CleanupPanel::stopListening()
{
    poll_.stop();
    listenButton->setText(kListenCaption);
    excerptView->setPlayedFrame(-1);
    if (!sink_) {
        feed_.reset();
        return;
    }
    sink_->stop();
    // Deleting a sound output runs the program's pending events (Qt's
    // PulseAudio output does so in its destructor), which could reach this
    // panel half-way through its stop; it goes from the event loop, and
    // takes the feed it read from with it.
    feed_.release()->setParent(sink_.get());
    std::erase_if(retired_, [](const QPointer<QAudioSink>& old) { return old.isNull(); });
    retired_.emplace_back(sink_.get());
    sink_.release()->deleteLater();
}

void CleanupPanel::showSide(ExcerptFeed::Side side)
{
    // Only which buffer feeds the output changes: the play goes on.
    if (feed_)
        feed_->setSide(side);
    excerptView->setExcerpt(excerpt(), side == ExcerptFeed::Side::After);
}

void CleanupPanel::pollOutput()
{
    if (!sink_ || !excerpt_)
        return;
    // The output went away while playing (the sound server stopped, the
    // device was unplugged): the play ends, and the user is told why.
    if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        stopListening();
        tellNoOutput();
        return;
    }
    const qint64 played = sink_->processedUSecs() * excerpt_->sampleRate / 1000000;
    excerptView->setPlayedFrame(std::min(played, excerpt_->frames()));
    // The output goes idle once it has taken the last bytes, a little before
    // they have been heard: the excerpt is over when its clock has run.
    if (sink_->state() == QAudio::IdleState && played >= excerpt_->frames())
        stopListening();
}

ExcerptView::ExcerptView(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ExcerptView::setExcerpt(const Excerpt* excerpt, bool after)
{
    excerpt_ = excerpt;
    after_ = after;
    picture_ = excerpt_ ? excerptPicture(*excerpt_, after_, width()) : ExcerptPicture{};
    update();
}

void ExcerptView::setPlayedFrame(qint64 frame)
{
    played_ = frame;
    update();
}

std::vector<int> ExcerptView::clickMarks() const { return picture_.clickColumns; }

void ExcerptView::resizeEvent(QResizeEvent*) { setExcerpt(excerpt_, after_); }

void ExcerptView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const int mid = height() / 2;
    const double half = (height() - 4) / 2.0;
    p.setPen(QColor(40, 80, 140));
    for (std::size_t x = 0; x < picture_.low.size(); ++x) {
        p.drawLine(int(x), mid - int(picture_.high[x] * half), int(x), mid - int(picture_.low[x] * half));
    }
    // A mark over each repaired click: a red line with a small flag on top.
    p.setPen(QColor(200, 30, 30));
    for (const int x : picture_.clickColumns) {
        p.drawLine(x, 0, x, height());
        p.fillRect(x - 2, 0, 5, 5, QColor(200, 30, 30));
    }
    if (excerpt_ && played_ >= 0 && excerpt_->frames() > 0) {
        const int x = int(played_ * width() / excerpt_->frames());
        p.setPen(palette().highlight().color());
        p.drawLine(x, 0, x, height());
    }
}

} // namespace exporter
