// SPDX-License-Identifier: GPL-3.0-or-later
// The record-length table, "recordtime.dll", which a user may edit by hand,
// and the disk space estimate the record options page works out from it.
#include "FuzzCheck.h"
#include "core/setup/DiskSpace.h"
#include "core/setup/RecordTimes.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const setup::RecordTimesFile table = setup::parseRecordTimes(bytes);

    FUZZ_CHECK(table.status == setup::RecordTimesFile::Ok || table.status == setup::RecordTimesFile::Spoilt);
    // Each record has at least its three fields, one byte each at the least.
    FUZZ_CHECK(table.records.size() <= size / 2 + 1);
    for (const setup::RecordTime& record : table.records) {
        for (const float minutes : {record.recordMinutes, record.splitMinutes}) {
            const std::optional<setup::ByteCount> need = setup::neededSpace(double(minutes));
            if (need)
                FUZZ_CHECK(*need >= 0 || minutes < 0);
            (void)setup::GetSpaceString(need.value_or(0));
        }
    }
    return 0;
}
