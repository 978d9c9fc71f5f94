// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The text record format shared by "mixer.txt", "recordtime.dll" and the
// playlist: fields separated by commas, records ended by CR LF, texts in double
// quotes without escapes, numbers in plain decimal with "." as the decimal
// point, all in the system's 8-bit encoding.
namespace common {

class RecordReader {
public:
    explicit RecordReader(const QByteArray& bytes);

    // Reads a whole file; nothing when it cannot be opened or read.
    static std::optional<RecordReader> fromFile(const QString& path);

    // True when nothing but blanks and line breaks is left.
    bool atEnd() const;

    // The next field as text: a quoted field without its quotes, otherwise the
    // text up to the next comma or line break with blanks trimmed. Nothing when
    // the input has ended.
    std::optional<QString> readText();

    // The next field as a number. An empty field reads as 0; a field that is
    // not a number, or the end of the input, gives nothing.
    std::optional<double> readNumber();

private:
    std::optional<QByteArray> readRawField();

    QByteArray bytes_;
    qsizetype pos_ = 0;
};

class RecordWriter {
public:
    void text(const QString& value); // written in double quotes
    void number(double value);       // plain decimal, "." as the point
    void integer(qint64 value);
    void endRecord(); // CR LF
    const QByteArray& bytes() const { return bytes_; }

private:
    void separate();

    QByteArray bytes_;
    bool recordOpen_ = false;
};

} // namespace common
