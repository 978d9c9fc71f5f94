// SPDX-License-Identifier: GPL-3.0-or-later
// The record format of "mixer.txt" and "recordtime.dll", read field by field
// as texts and numbers in any order, and what it reads written out again.
#include "FuzzCheck.h"
#include "core/common/RecordFormat.h"

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says which fields are read as numbers (one bit per
    // field, repeating); the rest is the file.
    const unsigned pattern = data[0];
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    common::RecordReader reader(bytes);

    struct Field {
        bool isNumber;
        QString text;
        double number;
    };
    std::vector<Field> kept;
    std::size_t fields = 0;
    while (!reader.atEnd()) {
        // Every field takes at least one byte, so the reading must end.
        FUZZ_CHECK(fields < size);
        const bool asNumber = (pattern >> (fields % 8)) & 1u;
        ++fields;
        if (asNumber) {
            const std::optional<double> number = reader.readNumber();
            if (number) {
                FUZZ_CHECK(std::isfinite(*number));
                kept.push_back({true, {}, *number});
            }
        } else {
            // Input is left, so there is a field to read.
            const std::optional<QString> text = reader.readText();
            FUZZ_CHECK(text.has_value());
            // The writer has no escape for a quote, and a line break is a
            // record's end.
            if (!text->contains(u'"') && !text->contains(u'\r') && !text->contains(u'\n'))
                kept.push_back({false, *text, 0});
        }
    }

    // What the program writes it reads back the same.
    common::RecordWriter writer;
    for (const Field& f : kept) {
        if (f.isNumber)
            writer.number(f.number);
        else
            writer.text(f.text);
    }
    writer.endRecord();
    common::RecordReader again(writer.bytes());
    for (const Field& f : kept) {
        if (f.isNumber) {
            const std::optional<double> number = again.readNumber();
            FUZZ_CHECK(number.has_value());
            FUZZ_CHECK(std::fabs(*number - f.number) <= 1e-14 * std::fabs(f.number) + 1e-300);
        } else {
            const std::optional<QString> text = again.readText();
            FUZZ_CHECK(text.has_value() && *text == f.text);
        }
    }
    FUZZ_CHECK(again.atEnd());
    return 0;
}
