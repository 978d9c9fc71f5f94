// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <vector>

// The Save Tracks window's table of tracks: what the user sees and edits of
// each track before it is saved. A model of its own so that what a row shows,
// which cells may be edited and which rows are marked can be checked without
// a window.
namespace exporter {

// One row of the track table.
struct TrackRow {
    QString name;
    QString artist;
    QString position;       // "A1" from the sleeve
    double seconds = 0;     // as cut
    int sleeveSeconds = -1; // as printed on the sleeve; -1 when not known
    QString musicBrainzTrackId;
};

// A sleeve's length this far from the measured one marks the row: a break
// may be in the wrong place.
inline constexpr int kSleeveTolerance = 10;

// Whether the sleeve gives this row a length more than kSleeveTolerance
// seconds from the one cut; false while the sleeve's length is not known.
bool sleeveLengthDisagrees(const TrackRow& row);

// "3:45", or "1:02:03" past an hour.
QString lengthText(double seconds);

class TrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNumber, ColSide, ColName, ColArtist, ColLength, ColSleeve, ColumnCount };

    explicit TrackTableModel(std::vector<TrackRow> rows, QObject* parent = nullptr);

    const std::vector<TrackRow>& rows() const { return rows_; }
    // Replaces one row and shows it again.
    void setRow(int row, const TrackRow& value);
    // The lengths as cut, in the order of the rows.
    std::vector<double> seconds() const;
    // How many rows the sleeve's lengths mark.
    int disagreeingRows() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes the side, name or artist the user typed; the number and the
    // lengths are not the user's to edit.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    std::vector<TrackRow> rows_;
};

} // namespace exporter
