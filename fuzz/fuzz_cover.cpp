// SPDX-License-Identifier: GPL-3.0-or-later
// The cover image check: a file the user picked, or a download from the
// cover archive, read by its content and kept byte for byte.
#include "FuzzCheck.h"
#include "exporter/core/Cover.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<exporter::CoverImage> cover = exporter::coverFromData(bytes, QStringLiteral("fuzz"), &error);
    if (cover) {
        FUZZ_CHECK(error.isEmpty());
        FUZZ_CHECK(cover->data == bytes);
        FUZZ_CHECK(
            (cover->mimeType == QStringLiteral("image/png") && cover->fileName == QStringLiteral("cover.png"))
            || (cover->mimeType == QStringLiteral("image/jpeg") && cover->fileName == QStringLiteral("cover.jpg")));
        FUZZ_CHECK(cover->width > 0 && cover->height > 0);
        FUZZ_CHECK(cover->depth == 24 || cover->depth == 32);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    return 0;
}
