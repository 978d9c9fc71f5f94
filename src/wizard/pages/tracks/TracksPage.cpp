// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/tracks/TracksPage.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "core/services/MessageBoxes.h"
#include "core/tracks/TrackListing.h"
#include "core/wavesplit/TrackWriter.h"
#include "platform/devices/MediaDevice.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/PageKit.h"
#include "wizard/kit/TextColour.h"
#include "wizard/pages/tracks/TrackWidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

using platform::MsgButtons;
using platform::MsgIcon;

namespace tracks {

namespace {

using namespace rowlayout;

// The list and the pitch of its rows, in twips.
constexpr int RowPitch = 275;
constexpr double ListLeft = 240;
constexpr double ListTop = 1140;
constexpr double ListWidth = 4215;
constexpr double ListHeight = 1335;

// The player's controls sit in the page's content area, which starts this far
// below the page's top, under the title, the list and its totals.
constexpr double PlayerTop = 540;

// The current track, and the play position, are shown in this green.
const QColor CurrentGreen(0, 192, 0);

const QString Quote = QStringLiteral("\"");
constexpr int KeyQuote = 34;
constexpr int KeyEnter = 13;

QColor buttonTextColour(const QWidget* w) { return w->palette().color(QPalette::ButtonText); }

// Removes every double quote from the box, keeping the cursor where it was
// among the characters that stay.
void stripQuotes(QLineEdit* box)
{
    const QString text = box->text();
    if (!text.contains(Quote))
        return;
    const int cursor = box->cursorPosition();
    const int before = int(text.left(cursor).count(Quote));
    box->setText(common::ReplaceText(text, Quote, QString(), 1, -1, 0));
    box->setCursorPosition(cursor - before);
}

} // namespace

TracksPage::TracksPage(Wizard& wz) : wz_(wz), player_(wz.s.MMControl)
{
    // A click anywhere on the page takes the focus, so that clicking beside a
    // name being typed ends the rename as clicking another control does.
    QWidget* p4 = wz.flow.panel(Page::Tracks);
    p4->setFocusPolicy(Qt::ClickFocus);
    app::makeTitle(p4, QStringLiteral("Tracks"));
    app::makeLabel(p4, QStringLiteral("Recording Title:"), 240, 750, 1500, 300, false);
    auto* title = new FilteredEdit(QStringLiteral("New Recording"), p4);
    title->setToolTip(QString());
    title->onKeyPress = [this](int& key) { txtRecordingTitle_KeyPress(key); };
    QObject::connect(title, &QLineEdit::textChanged, p4, [this] { txtRecordingTitle_Change(); });
    app::placeTw(title, 1800, 690, 2900, 330);
    txtRecordingTitle = title;

    auto* list = new TrackListBox(p4);
    list->setFrameShape(QFrame::StyledPanel);
    list->setFrameShadow(QFrame::Sunken);
    list->onClick = [this] { picTracks_Click(); };
    // The wheel over the rows scrolls them as it does over the scroll bar.
    list->onWheel = [this](QWheelEvent* e) {
        if (!vsTracks->isHidden())
            QCoreApplication::sendEvent(vsTracks, e);
    };
    app::placeTw(list, ListLeft, ListTop, ListWidth, ListHeight);
    picTracks = list;

    vsTracks = new QScrollBar(Qt::Vertical, p4);
    app::placeTw(vsTracks, ListLeft + ListWidth, ListTop, 255, ListHeight);
    vsTracks->setRange(0, 0);
    vsTracks->setSingleStep(RowPitch);
    vsTracks->setPageStep(int(ListHeight));
    vsTracks->hide();
    // The bar tracks while it is dragged, so valueChanged alone makes the rows
    // follow it during a drag as well as after it.
    QObject::connect(vsTracks, &QScrollBar::valueChanged, p4, [this] { vsTracks_Change(); });

    lblTotalTracks = app::makeLabel(p4, QStringLiteral("0 items"), ListLeft + NameLeft, 2535, 1800, 255, false);
    lblTotalTimeText = app::makeLabel(p4, QStringLiteral("Total:"), ListLeft + 2700, 2535, 700, 255, false);
    lblTotalTimeText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblTotalTime = app::makeLabel(p4, QStringLiteral("0:00"), ListLeft + LengthLeft, 2535, LengthWidth, 255, false);
    lblTotalTime->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // The player.
    cmdPlayPause = app::makePlayPauseButton(p4, 360, 2520 + PlayerTop);
    QObject::connect(cmdPlayPause, &QPushButton::clicked, p4, [this] { cmdPlayPause_Click(); });
    cmdStop = app::makeStopButton(p4, 1080, 2520 + PlayerTop);
    QObject::connect(cmdStop, &QPushButton::clicked, p4, [this] { cmdStop_Click(); });
    Slider1 = new QSlider(Qt::Horizontal, p4);
    app::placeTw(Slider1, 1440, 2400 + PlayerTop, 2535, 495);
    Slider1->setRange(0, 0);
    Slider1->setTickPosition(QSlider::TicksBelow);
    // Only the user's own moves count as a scroll; the position updates of
    // the player move the slider without one.
    QObject::connect(Slider1, &QSlider::actionTriggered, p4, [this](int) { Slider1_Scroll(); });
    // Room for a position past the first hour, in bold.
    lblPlayProgress = app::makeLabel(p4, QStringLiteral("0:00"), 4035, 2520 + PlayerTop, 900, 255, false);
    QFont bold = lblPlayProgress->font();
    bold.setBold(true);
    lblPlayProgress->setFont(bold);
    app::setTextColour(lblPlayProgress, CurrentGreen);

    app::makeLabel(p4, QStringLiteral("Rename a track by right-clicking it."), 240, 3600, 4500, 300, false);
    app::makeLabel(p4, QStringLiteral("To continue, click Next."), 240, 3900, 4500, 300, false);
    app::makeHelpLink(wz, p4, QStringLiteral("More Information"), 7, 240, 4260, 2400, 300);

    // Row 0 exists from the start, with an empty name until the list is
    // first filled.
    createRow(0);
    placeRows();

    wz.flow.attach(Page::Tracks, *this);
}

TracksPage::~TracksPage() = default;

PageButtons TracksPage::buttons(Page) const
{
    // Next hands the tracks on and Cancel ends; there is no Back, since the
    // tracks are cut once per recording.
    return {false, true, true};
}

bool TracksPage::validate(Page page)
{
    // A name still being typed is the one the user means, however Next was
    // reached (Alt+N keeps the focus in the box).
    endRename();
    // Only an empty title is refused; one of spaces is a title.
    if (txtRecordingTitle->text().isEmpty()) {
        wz_.s.msg.show(QStringLiteral("Please enter the recording title."), QStringLiteral("Recording Title"),
                       MsgIcon::Warning, MsgButtons::Ok);
        focusInput(page);
        return false;
    }
    // The tracks are handed on as files: the player lets go of them first.
    stopPlayer();
    return true;
}

void TracksPage::focusInput(Page)
{
    if (txtRecordingTitle->isVisible())
        txtRecordingTitle->setFocus();
}

void TracksPage::showWrittenTracks()
{
    auto& m = wz_.m;
    // Rows left from an earlier pass go; row 0 stays.
    for (int r = rowCount() - 1; r >= 1; --r)
        destroyRow(r);

    wz_.w.CurrentTrack = 0;
    const TrackListing listing = trackListing(m.TrackStart, m.TrackEnd, m.TrackCount);
    for (int r = 0; r < m.TrackCount; ++r) {
        if (r > 0)
            addRow();
        setTrackName(r, defaultTrackName(r + 1));
        if (r < listing.lengths.size())
            rows[std::size_t(r)]->lblTrackLength->setText(listing.lengths[r]);
    }
    lblTotalTime->setText(listing.totalTime);
    lblTotalTracks->setText(listing.totalTracks);

    showCurrentTrack();
    stopPlayer();
    // From here on a play that runs to its end raises the done event, which
    // plays on into the next track.
    player_.listen([this](int code) { MMControl_Done(std::int16_t(code)); }, [this] { MMControl_StatusUpdate(); });
}

void TracksPage::createRow(int index)
{
    auto row = std::make_unique<TrackRow>(picTracks);
    FilteredEdit* txt = row->txtTrackName;
    txt->onKeyPress = [this, index](int& key) { txtTrackName_KeyPress(index, key); };
    txt->onFocusLost = [this, index] { txtTrackName_LostFocus(index); };
    QObject::connect(txt, &QLineEdit::textChanged, picTracks, [this, index] { txtTrackName_Change(index); });
    row->lblTrackName->onMouseUp = [this, index](QMouseEvent* e) {
        lblTrackName_MouseUp(index, e->button(), e->modifiers(), app::pixelsToTwips(e->position().x()),
                             app::pixelsToTwips(e->position().y()));
    };
    row->lblTrackName->onDoubleClick = [this, index] { lblTrackName_DblClick(index); };
    rows.push_back(std::move(row));
}

void TracksPage::destroyRow(int index)
{
    rows[std::size_t(index)]->destroy();
    rows.erase(rows.begin() + index);
}

QString TracksPage::currentTrackFile() const
{
    return wavesplit::TrackFileName(wz_.m.TrackFolder, wz_.w.CurrentTrack + 1);
}

void TracksPage::addRow()
{
    int r = rowCount();
    if (rows[0]->name().isEmpty())
        r = 0; // the empty first row is used as it is
    else
        createRow(r);
    TrackRow& row = *rows[std::size_t(r)];
    row.chkSelTrack->hide();
    row.txtTrackName->hide();
    row.lblTrackName->show();
    row.lblTrackLength->show();
    // A caption the caller overwrites with the track's own name.
    setTrackName(r, defaultTrackName(r));
    row.setColour(buttonTextColour(row.lblTrackName));
    row.lblTrackLength->setText(QStringLiteral("0:00"));
    row.chkSelTrack->setChecked(true);
    placeRows();
}

void TracksPage::placeRows()
{
    // Worked in plain ints: in 16 bits the scroll maximum would overflow from
    // 119 rows on and the row positions from 121.
    const int v = vsTracks->value();
    const int k = rowCount();
    for (int r = 0; r < k; ++r)
        rows[std::size_t(r)]->place(r * RowPitch - v);
    const int lastTop = (k - 1) * RowPitch - v;
    if (v + lastTop + CheckHeight > ListHeight) {
        vsTracks->show();
        vsTracks->setMaximum(int(common::roundHalfEven((k + 1) * RowPitch - ListHeight)));
    }
}

void TracksPage::showCurrentTrack()
{
    auto& m = wz_.m;
    const int current = wz_.w.CurrentTrack;
    for (const auto& row : rows)
        row->setColour(buttonTextColour(row->lblTrackName));
    if (current >= 0 && current < rowCount())
        rows[std::size_t(current)]->setColour(CurrentGreen);

    const std::size_t track = std::size_t(current) + 1;
    if (current >= 0 && track < m.TrackStart.size() && track < m.TrackEnd.size())
        Slider1->setMaximum(m.TrackEnd[track] - m.TrackStart[track]);
    Slider1->setMinimum(0);
    Slider1->setValue(0);

    player_.select(currentTrackFile());
}

void TracksPage::startRename(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    // A rename open in another row ends first; otherwise the focus leaving
    // that row's box would end this one as well.
    endRename();
    TrackRow& row = *rows[std::size_t(index)];
    QLineEdit* box = row.txtTrackName;
    box->setText(row.name());
    row.lblTrackName->hide();
    box->show();
    box->raise();
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
}

void TracksPage::releaseOnName(int index, Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        wz_.w.CurrentTrack = std::int16_t(index);
        showCurrentTrack();
        stopPlayer();
        startRename(index);
        return;
    }
    endRename();
    wz_.w.CurrentTrack = std::int16_t(index);
    showCurrentTrack();
}

void TracksPage::playRow(int index)
{
    releaseOnName(index, Qt::LeftButton);
    playPause();
}

void TracksPage::endRename()
{
    if (endingRename_)
        return;
    endingRename_ = true;
    for (int r = 0; r < rowCount(); ++r) {
        TrackRow& row = *rows[std::size_t(r)];
        QLineEdit* box = row.txtTrackName;
        if (box->isHidden())
            continue;
        if (!box->text().isEmpty())
            setTrackName(r, box->text());
        box->hide();
        row.lblTrackName->show();
    }
    endingRename_ = false;
}

void TracksPage::filterNameKey(int& KeyAscii)
{
    if (KeyAscii == KeyQuote)
        KeyAscii = 0;
    else if (KeyAscii == KeyEnter)
        endRename();
}

void TracksPage::nameTyped(int index)
{
    if (index >= 0 && index < rowCount())
        stripQuotes(rows[std::size_t(index)]->txtTrackName);
}

void TracksPage::filterTitleKey(int& KeyAscii)
{
    if (KeyAscii == KeyQuote)
        KeyAscii = 0;
}

void TracksPage::titleTyped() { stripQuotes(txtRecordingTitle); }

void TracksPage::playPause() { player_.playPause(currentTrackFile(), Slider1->value()); }

void TracksPage::stopPlayer()
{
    player_.stop();
    lblPlayProgress->setText(QStringLiteral("0:00"));
    Slider1->setValue(0);
}

void TracksPage::seek()
{
    // Read the thumb, not the value: while the user drags, the value follows
    // only after this handler.
    const int second = Slider1->sliderPosition();
    player_.playFrom(second);
    lblPlayProgress->setText(common::TimeString(common::toInt16(second)));
}

void TracksPage::playerDone(std::int16_t NotifyCode)
{
    auto& w = wz_.w;
    switch (TrackPlayer::afterDone(NotifyCode, w.CurrentTrack, wz_.m.TrackCount)) {
    case TrackPlayer::AfterDone::Nothing: return; // stopped, superseded or failed: nothing plays on
    case TrackPlayer::AfterDone::Close:
        stopPlayer(); // the last track has played: the player closes
        return;
    case TrackPlayer::AfterDone::PlayNext:
        player_.stop();
        w.CurrentTrack = std::int16_t(w.CurrentTrack + 1);
        showCurrentTrack();
        playPause();
        return;
    }
}

void TracksPage::showPlayPosition()
{
    const std::int16_t whole = player_.position();
    lblPlayProgress->setText(common::TimeString(whole));
    Slider1->setValue(whole);
}

QString TracksPage::trackName(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return rows[std::size_t(row)]->name();
}

void TracksPage::setTrackName(int row, const QString& name)
{
    if (row < 0 || row >= rowCount())
        return;
    rows[std::size_t(row)]->setName(name);
}

QStringList TracksPage::trackNames() const
{
    QStringList names;
    for (const auto& row : rows)
        names.append(row->name());
    return names;
}

QString TracksPage::recordingTitle() const { return txtRecordingTitle->text(); }

} // namespace tracks
