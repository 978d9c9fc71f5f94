// SPDX-License-Identifier: GPL-3.0-or-later
#include "wizard/pages/setup/RecordOptionsPage.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "core/services/MessageBoxes.h"
#include "core/setup/RecordTimes.h"
#include "platform/devices/Kernel.h"
#include "wizard/kit/HelpLinks.h"
#include "wizard/kit/PageKit.h"
#include "wizard/kit/TextColour.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

using platform::MsgIcon;

namespace setup {

namespace {

const QString CustomEntry = QStringLiteral("Custom...");

} // namespace

RecordOptionsPage::RecordOptionsPage(Wizard& wz) : wz_(wz)
{
    QWidget* p = wz.flow.panel(Page::RecordOptions);
    app::makeTitle(p, QStringLiteral("Record Options"));
    app::makeLabel(p, QStringLiteral("Recording From:"), 240, 720, 4500, 300, false);
    cboRecordFrom = new QComboBox(p);
    app::placeTw(cboRecordFrom, 240, 1020, 4500, 330);

    lblCus1 = app::makeLabel(p, QStringLiteral("Record for:"), 240, 1500, 1140, 300, false);
    txtCustom = new QLineEdit(QStringLiteral("15"), p);
    app::placeTw(txtCustom, 1440, 1455, 720, 330);
    lblCus2 = app::makeLabel(p, QStringLiteral("minutes."), 2280, 1500, 1200, 300, false);
    // Hidden explicitly, because validate and CalcRecSpace go by the hidden state of txtCustom to
    // tell a custom length from a listed one.
    lblCus1->hide();
    txtCustom->hide();
    lblCus2->hide();

    QLabel* heading = app::makeLabel(p, QStringLiteral("Hard Disk space requirements"), 240, 1980, 4500, 300, false);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    lblHDDSpace = app::makeLabel(p, QString(), 240, 2280, 4500, 540);
    lblRecSpace = app::makeLabel(p, QString(), 240, 2820, 4500, 960);
    app::makeLabel(p, QStringLiteral("To record, click Next."), 240, 3840, 4500, 300, false);
    app::makeHelpLink(wz, p, QStringLiteral("More Information"), 5, 240, 4200, 2400, 300);

    // A pick by the user is the list's click; the program's own selections
    // call the handler themselves (selectRecordFrom).
    connect(cboRecordFrom, &QComboBox::activated, this, [this] { cboRecordFrom_Click(); });
    // Connected after the box was given its "15", so building the page starts no disk check.
    connect(txtCustom, &QLineEdit::textChanged, this, [this] { txtCustom_Change(); });
    txtCustom->installEventFilter(this);

    wz.flow.attach(Page::RecordOptions, *this);
}

PageButtons RecordOptionsPage::buttons(Page) const { return {true, nextAllowed_, true}; }

bool RecordOptionsPage::validate(Page)
{
    auto& w = wz_.w;
    const QString entry = cboRecordFrom->currentText();

    std::int16_t recordSeconds = 0;
    if (!txtCustom->isHidden()) {
        const QString text = txtCustom->text();
        const auto refuse = [&](const QString& message, const QString& title) {
            wz_.s.msg.show(message, title, MsgIcon::Warning, platform::MsgButtons::Ok);
            txtCustom->setFocus();
        };
        if (text.isEmpty()) {
            refuse(QStringLiteral("Please enter the recording length."), QStringLiteral("Recording Length"));
            return false;
        }
        const std::optional<double> number = common::parseNumber(text);
        // The whole-number test comes before the range tests, so 0.5 and 60.5 get this message,
        // while 0 is told it is too short and 61 that it is too long.
        if (!number || *number != std::floor(*number)) {
            // Kept as users know it: "Plesae" and "a integer", as the box has always said it.
            refuse(QStringLiteral("Plesae enter a integer number between 1 and 60."),
                   QStringLiteral("Recording Length"));
            return false;
        }
        if (*number <= 0) {
            refuse(QStringLiteral("You must enter a record length of at least a minute."),
                   QStringLiteral("Recording Length too short."));
            return false;
        }
        if (*number > 60) {
            refuse(QStringLiteral("The maximum recording length is 60 minutes."),
                   QStringLiteral("Recording Length too long."));
            return false;
        }
        // At most 60 * 60 = 3600 here, well inside the 32767 that 16 bits hold.
        recordSeconds = std::int16_t(*number * 60);
    } else {
        // Empty once a missing table has ended the program.
        const std::optional<float> minutes = GetRecordTime(entry);
        if (!minutes)
            return false;
        recordSeconds = minutesToSeconds(*minutes);
    }
    // Stored before the pause point is looked up: if the table goes missing between the two reads,
    // the result is false with the new length already in place.
    w.RecordSeconds = recordSeconds;

    // The flip. "Custom..." is not normally a row of the table, so a custom
    // length has no pause.
    const std::optional<float> flipAt = GetSplitTime(entry);
    if (!flipAt)
        return false;
    w.PauseAtSeconds = minutesToSeconds(*flipAt);
    return true;
}

bool RecordOptionsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtCustom && event->type() == QEvent::FocusOut) {
        // Only a move to another control counts as leaving the box; a
        // message box or another window taking the focus does not.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtCustom_LostFocus();
    }
    // The base class returns false, so the box still gets its own focus-out handling.
    return QObject::eventFilter(watched, event);
}

std::optional<RecordTimesFile> RecordOptionsPage::readTable()
{
    // Read in full on every call: the file may have changed or gone since.
    RecordTimesFile table = readRecordTimes(common::AddBackslash(wz_.ProgramFolder) + QStringLiteral("recordtime.dll"));
    if (table.status == RecordTimesFile::Missing) {
        // Without it no length can be chosen: the program cannot go on.
        wz_.s.msg.show(QStringLiteral("The Record Time settings cannot be loaded. Please reinstall Spoolwright."),
                       QStringLiteral("Error"), MsgIcon::Critical);
        wz_.host.endNow();
        return std::nullopt;
    }
    // A spoilt table is handed back too, with the records it holds; LoadRecordTimes and lookUp use
    // those and report the damage themselves.
    return table;
}

void RecordOptionsPage::reportSpoiltTable()
{
    wz_.s.msg.show(QStringLiteral("There are errors in the Record Time settings file. Please reinstall Spoolwright."),
                   QStringLiteral("Error"), MsgIcon::Critical);
}

// setCurrentIndex does not emit activated, the signal this page listens to, so showChosenLength is
// called directly. The blocker keeps the list's other signals quiet and ends with its scope,
// before the check runs.
void RecordOptionsPage::selectRecordFrom(int index)
{
    {
        const QSignalBlocker quiet(cboRecordFrom);
        cboRecordFrom->setCurrentIndex(index);
    }
    showChosenLength();
}

void RecordOptionsPage::LoadRecordTimes()
{
    const std::optional<RecordTimesFile> table = readTable();
    if (!table)
        return;

    {
        const QSignalBlocker quiet(cboRecordFrom);
        cboRecordFrom->clear();
        for (const RecordTime& record : table->records) {
            cboRecordFrom->addItem(record.name);
            // A list that gets its first entry selects it by itself; this one
            // keeps no selection until the program makes one.
            cboRecordFrom->setCurrentIndex(-1);
        }
    }
    if (table->status == RecordTimesFile::Spoilt) {
        reportSpoiltTable();
        return;
    }

    {
        const QSignalBlocker quiet(cboRecordFrom);
        // Has to stay the last entry, since showChosenLength knows it by position and not by text:
        // after three records it has index 3, which is the count of 4 less 1.
        cboRecordFrom->addItem(CustomEntry);
        cboRecordFrom->setCurrentIndex(-1);
    }
    // With no records in the table, entry 0 is "Custom..." itself and the custom box opens.
    selectRecordFrom(0);
}

// Names must match exactly, upper and lower case included. An empty result means the program is
// ending, whereas 0 is an ordinary answer for a name that was not found. A spoilt table is
// reported, but the value found in it is still returned.
std::optional<float> RecordOptionsPage::lookUp(const QString& name, Lookup which)
{
    const std::optional<RecordTimesFile> table = readTable();
    if (!table)
        return std::nullopt;
    // The last record of that name wins.
    float result = 0;
    // No break on a match: lengths of 60 and then 62 under one name give 62.
    for (const RecordTime& record : table->records) {
        if (record.name == name)
            result = which == Lookup::RecordTime ? record.recordMinutes : record.splitMinutes;
    }
    if (table->status == RecordTimesFile::Spoilt)
        reportSpoiltTable();
    return result;
}

std::optional<float> RecordOptionsPage::GetRecordTime(const QString& name) { return lookUp(name, Lookup::RecordTime); }

std::optional<float> RecordOptionsPage::GetSplitTime(const QString& name) { return lookUp(name, Lookup::SplitTime); }

std::optional<ByteCount> RecordOptionsPage::GetFreeSpace()
{
    // Start-up checks the disk before TempFolder is set, so the folder is
    // asked of the system each time (empty means the current folder).
    const auto space = wz_.s.kernel.diskSpace(wz_.s.kernel.tempFolder());
    // Zero free bytes is a valid reading, a full disk; only a negative one counts as unreadable.
    if (!space || space->freeBytes < 0)
        return std::nullopt;
    return byteCountFromBytes(space->freeBytes);
}

std::optional<ByteCount> RecordOptionsPage::GetTotalSpace()
{
    const auto space = wz_.s.kernel.diskSpace(wz_.s.kernel.tempFolder());
    // A total of 0 counts as unreadable as well, since no percentage can be taken of it.
    if (!space || space->totalBytes <= 0)
        return std::nullopt;
    return byteCountFromBytes(space->totalBytes);
}

void RecordOptionsPage::setRecSpaceColour(bool fits)
{
    // The scheme's own text colour when the recording fits: black would
    // vanish on a dark scheme.
    if (fits)
        app::clearTextColour(lblRecSpace);
    else
        app::setTextColour(lblRecSpace, QColor(255, 0, 0));
}

// A missing estimate is dealt with before an unreadable disk, so a length that cannot be estimated
// blocks Next even when the free space is unknown. Every path that gets past the length lookup
// sets the text, the colour and the verdict together; keep the three in step when adding a case.
void RecordOptionsPage::CalcRecSpace()
{
    double minutes = 0;
    // Asks isHidden rather than isVisible, because the check also runs while this page is not on
    // screen, and isVisible would then be false even for a custom length.
    if (!txtCustom->isHidden()) {
        // The limits of validate do not apply yet: 90 minutes gets an estimate here and is refused
        // only on Next.
        minutes = common::leadingNumber(txtCustom->text());
    } else {
        const std::optional<float> length = GetRecordTime(cboRecordFrom->currentText());
        if (!length)
            return;
        minutes = *length;
    }

    const std::optional<ByteCount> needed = neededSpace(minutes);
    const std::optional<ByteCount> totalSpace = GetTotalSpace();
    const std::optional<ByteCount> freeSpace = GetFreeSpace();

    std::optional<std::int64_t> percent;
    // percent can hold a value only when both readings succeeded, so testing it alone is enough
    // before *totalSpace and *freeSpace are used below.
    if (totalSpace && freeSpace)
        percent = freePercent(*freeSpace, *totalSpace);
    if (percent) {
        lblHDDSpace->setText(QStringLiteral("You have ") + GetSpaceString(*totalSpace)
                             + QStringLiteral(" of hard disk space with ") + GetSpaceString(*freeSpace)
                             + QStringLiteral(" (") + QString::number(*percent) + QStringLiteral("%) free."));
    } else {
        lblHDDSpace->setText(QStringLiteral("The size and free space of the disk could not be read."));
    }

    if (!needed) {
        // Beyond about 43 million minutes the estimate has no number: no
        // disk holds that, and nothing may start on a guess.
        lblRecSpace->setText(QStringLiteral("This recording length is too long to estimate. "
                                            "Please choose a shorter recording length."));
        setRecSpaceColour(false);
        setVerdict(false);
        return;
    }

    const QString neededText = GetSpaceString(*needed);
    if (!percent) {
        // A check that cannot be made does not stand in the way: the
        // recording itself will tell if the disk is full.
        lblRecSpace->setText(QStringLiteral("This recording temporarily requires up to ") + neededText
                             + QStringLiteral(". The free space could not be checked."));
        setRecSpaceColour(true);
        setVerdict(true);
        return;
    }

    // A recording that needs exactly the free space still counts as fitting.
    if (*needed <= *freeSpace) {
        lblRecSpace->setText(QStringLiteral("This recording temporarily requires up to ") + neededText
                             + QStringLiteral(". You have enough space."));
        setRecSpaceColour(true);
        setVerdict(true);
    } else {
        lblRecSpace->setText(QStringLiteral("This recording temporarily requires up to ") + neededText
                             + QStringLiteral(". You don't have enough space to record this long. "
                                              "Please choose a shorter recording length."));
        setRecSpaceColour(false);
        setVerdict(false);
    }
}

void RecordOptionsPage::setVerdict(bool nextAllowed)
{
    nextAllowed_ = nextAllowed;
    // While another page is current the verdict is only stored; buttons() hands it out once this
    // page is asked for its buttons.
    if (wz_.flow.current() == Page::RecordOptions)
        wz_.flow.refreshButtons();
}

void RecordOptionsPage::showChosenLength()
{
    const bool custom = cboRecordFrom->currentIndex() == cboRecordFrom->count() - 1;
    lblCus1->setVisible(custom);
    lblCus2->setVisible(custom);
    txtCustom->setVisible(custom);
    // Comes after the visibility changes, because CalcRecSpace picks its source by whether
    // txtCustom is hidden; run earlier, it would measure the previous kind of choice.
    CalcRecSpace();
}

void RecordOptionsPage::checkCustomLength()
{
    const QString text = txtCustom->text();
    if (!text.isEmpty() && common::leadingNumber(text) != 0)
        CalcRecSpace();
    else
        lblRecSpace->setText(QString());
}

} // namespace setup
