// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/RecordFormat.h"

#include "core/common/Numeric.h"

#include <QFile>
#include <QFileInfo>

namespace common {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
} // namespace

RecordReader::RecordReader(const QByteArray& bytes) : bytes_(bytes) {}

std::optional<RecordReader> RecordReader::fromFile(const QString& path)
{
    if (QFileInfo(path).isDir())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return RecordReader(bytes);
}

bool RecordReader::atEnd() const
{
    for (qsizetype i = pos_; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (!isBlank(c) && !isLineEnd(c))
            return false;
    }
    return true;
}

std::optional<QByteArray> RecordReader::readRawField()
{
    const qsizetype n = bytes_.size();
    if (pos_ >= n)
        return std::nullopt;
    while (pos_ < n && isBlank(bytes_[pos_]))
        ++pos_;
    QByteArray field;
    if (pos_ < n && bytes_[pos_] == '"') {
        const qsizetype close = bytes_.indexOf('"', pos_ + 1);
        const qsizetype end = close < 0 ? n : close;
        field = bytes_.mid(pos_ + 1, end - pos_ - 1);
        pos_ = close < 0 ? n : close + 1;
        // Anything between the closing quote and the delimiter is dropped.
        while (pos_ < n && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_]))
            ++pos_;
    } else {
        const qsizetype start = pos_;
        while (pos_ < n && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_]))
            ++pos_;
        field = bytes_.mid(start, pos_ - start).trimmed();
    }
    // Consume one delimiter: a comma, or a line break (CR LF, CR or LF).
    if (pos_ < n) {
        if (bytes_[pos_] == ',' || bytes_[pos_] == '\n') {
            ++pos_;
        } else if (bytes_[pos_] == '\r') {
            ++pos_;
            if (pos_ < n && bytes_[pos_] == '\n')
                ++pos_;
        }
    }
    return field;
}

std::optional<QString> RecordReader::readText()
{
    auto raw = readRawField();
    if (!raw)
        return std::nullopt;
    return QString::fromLocal8Bit(*raw);
}

std::optional<double> RecordReader::readNumber()
{
    auto raw = readRawField();
    if (!raw)
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(*raw).trimmed();
    if (text.isEmpty())
        return 0.0;
    return parseNumber(text);
}

void RecordWriter::separate()
{
    if (recordOpen_)
        bytes_.append(',');
    recordOpen_ = true;
}

void RecordWriter::text(const QString& value)
{
    separate();
    bytes_.append('"');
    bytes_.append(value.toLocal8Bit());
    bytes_.append('"');
}

void RecordWriter::number(double value)
{
    separate();
    bytes_.append(QByteArray::number(value, 'g', 15));
}

void RecordWriter::integer(qint64 value)
{
    separate();
    bytes_.append(QByteArray::number(value));
}

void RecordWriter::endRecord()
{
    bytes_.append("\r\n");
    recordOpen_ = false;
}

} // namespace common
