#include "setup/RecordTimes.h"

#include "common/Helpers.h"
#include "common/RecordFormat.h"

namespace setup {

RecordTimesFile readRecordTimes(const QString& path)
{
    RecordTimesFile result;
    if (!common::FileExists(path)) {
        result.status = RecordTimesFile::Missing;
        return result;
    }
    auto reader = common::RecordReader::fromFile(path);
    if (!reader) {
        result.status = RecordTimesFile::Spoilt;
        return result;
    }
    while (!reader->atEnd()) {
        const auto name = reader->readText();
        const auto record = reader->readNumber();
        const auto split = reader->readNumber();
        if (!name || !record || !split) {
            result.status = RecordTimesFile::Spoilt;
            return result;
        }
        result.records.push_back({*name, float(*record), float(*split)});
    }
    return result;
}

} // namespace setup
