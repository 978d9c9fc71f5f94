// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/setup/RecordTimes.h"

#include "core/common/Helpers.h"
#include "core/common/Numeric.h"
#include "core/common/RecordFormat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace setup {

namespace {

// A record-length table is a few lines long. A file many times this size is
// not one, and reading all of it (and listing every name) on each lookup
// would hold the wizard up for seconds or minutes; only its first part is
// read, and the file counts as spoilt.
constexpr qint64 MaxTableBytes = qint64(64) * 1024;

RecordTimesFile readRecords(common::RecordReader& reader)
{
    RecordTimesFile result;
    while (!reader.atEnd()) {
        const auto name = reader.readText();
        const auto record = reader.readNumber();
        const auto split = reader.readNumber();
        if (!name || !record || !split) {
            result.status = RecordTimesFile::Spoilt;
            return result;
        }
        result.records.push_back({*name, float(*record), float(*split)});
    }
    return result;
}

} // namespace

RecordTimesFile readRecordTimes(const QString& path)
{
    RecordTimesFile result;
    if (!common::FileExists(path)) {
        result.status = RecordTimesFile::Missing;
        return result;
    }
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        result.status = RecordTimesFile::Spoilt;
        return result;
    }
    QByteArray bytes = file.read(MaxTableBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.status = RecordTimesFile::Spoilt;
        return result;
    }
    const bool tooLong = bytes.size() > MaxTableBytes;
    if (tooLong) {
        // Only whole lines count: a number cut in two would read as another
        // number.
        bytes.truncate(MaxTableBytes);
        const qsizetype lineEnd = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        bytes.truncate(lineEnd + 1);
    }
    result = parseRecordTimes(bytes);
    if (tooLong)
        result.status = RecordTimesFile::Spoilt;
    return result;
}

RecordTimesFile parseRecordTimes(const QByteArray& bytes)
{
    common::RecordReader reader(bytes);
    return readRecords(reader);
}

std::int16_t minutesToSeconds(float minutes)
{
    // The product is formed in single precision, as the table's values are.
    const float seconds = minutes * 60.0f;
    return common::toInt16(double(seconds));
}

} // namespace setup
