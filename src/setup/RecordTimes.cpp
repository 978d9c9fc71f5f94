#include "setup/RecordTimes.h"

#include "common/Helpers.h"
#include "common/RecordFormat.h"

namespace setup {

namespace {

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
    if (!common::FileExists(path)) {
        RecordTimesFile result;
        result.status = RecordTimesFile::Missing;
        return result;
    }
    auto reader = common::RecordReader::fromFile(path);
    if (!reader) {
        RecordTimesFile result;
        result.status = RecordTimesFile::Spoilt;
        return result;
    }
    return readRecords(*reader);
}

RecordTimesFile parseRecordTimes(const QByteArray& bytes)
{
    common::RecordReader reader(bytes);
    return readRecords(reader);
}

} // namespace setup
