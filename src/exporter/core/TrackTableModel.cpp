// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporter/core/TrackTableModel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cmath>

namespace exporter {

bool sleeveLengthDisagrees(const TrackRow& row)
{
    return row.sleeveSeconds >= 0 && std::abs(row.seconds - row.sleeveSeconds) > kSleeveTolerance;
}

QString lengthText(double seconds)
{
    const qint64 s = std::llround(std::max(seconds, 0.0));
    if (s >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar(u'0'))
            .arg(s % 60, 2, 10, QChar(u'0'));
    }
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

TrackTableModel::TrackTableModel(std::vector<TrackRow> rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows))
{
}

void TrackTableModel::setRow(int row, const TrackRow& value)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    rows_[std::size_t(row)] = value;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

std::vector<double> TrackTableModel::seconds() const
{
    std::vector<double> seconds;
    for (const TrackRow& row : rows_)
        seconds.push_back(row.seconds);
    return seconds;
}

int TrackTableModel::disagreeingRows() const
{
    return int(std::count_if(rows_.begin(), rows_.end(), sleeveLengthDisagrees));
}

int TrackTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TrackTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TrackTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const TrackRow& row = rows_[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case ColNumber: return QString::number(index.row() + 1);
        case ColSide: return row.position;
        case ColName: return row.name;
        case ColArtist: return row.artist;
        case ColLength: return lengthText(row.seconds);
        case ColSleeve: return row.sleeveSeconds >= 0 ? lengthText(row.sleeveSeconds) : QString();
        default: return {};
        }
    case Qt::TextAlignmentRole:
        if (column == ColNumber || column == ColLength || column == ColSleeve)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::BackgroundRole:
        // The whole row is marked, so it shows whichever column is in view.
        if (sleeveLengthDisagrees(row))
            return QBrush(QColor(255, 210, 200));
        return {};
    case Qt::ToolTipRole:
        if (column == ColSleeve && sleeveLengthDisagrees(row)) {
            return QStringLiteral("The sleeve's length differs by more than %1 seconds: a break may be "
                                  "missing or in the wrong place.")
                .arg(kSleeveTolerance);
        }
        return {};
    default: return {};
    }
}

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColNumber: return QStringLiteral("No.");
    case ColSide: return QStringLiteral("Side");
    case ColName: return QStringLiteral("Name");
    case ColArtist: return QStringLiteral("Artist");
    case ColLength: return QStringLiteral("Length");
    case ColSleeve: return QStringLiteral("Sleeve");
    default: return {};
    }
}

Qt::ItemFlags TrackTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int column = index.column();
    if (index.isValid() && (column == ColSide || column == ColName || column == ColArtist))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TrackTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= int(rows_.size()))
        return false;
    const QString text = value.toString();
    TrackRow& row = rows_[std::size_t(index.row())];
    switch (index.column()) {
    case ColName: row.name = text; break;
    case ColArtist: row.artist = text.trimmed(); break;
    case ColSide: row.position = text.trimmed(); break;
    default: return false;
    }
    emit dataChanged(index, index);
    return true;
}

} // namespace exporter
