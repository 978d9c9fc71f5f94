// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// The record-length table, "recordtime.dll" beside the program: records of a
// display name, a record length and a pause point, both in minutes.
namespace setup {

struct RecordTime {
    QString name;
    float recordMinutes = 0;
    float splitMinutes = 0; // 0: no pause to turn the tape over
};

struct RecordTimesFile {
    enum Status { Ok, Missing, Spoilt };
    Status status = Ok;
    // The complete records in file order; for a spoilt file, those read
    // before the fault.
    std::vector<RecordTime> records;
};

// Reads the file at `path` afresh. The end is tested before each record; a
// record that is cut short, a number item that is no number, or a file that
// cannot be read makes the file Spoilt. So does a file far longer than any
// table (over 64 KiB): its whole lines within that size are its records.
RecordTimesFile readRecordTimes(const QString& path);

// The same rules on the file's contents, already read: Ok or Spoilt.
RecordTimesFile parseRecordTimes(const QByteArray& bytes);

// A record length or pause point from the table, in minutes, as whole
// seconds: times 60 in single precision, halves to the even second.
std::int16_t minutesToSeconds(float minutes);

} // namespace setup
