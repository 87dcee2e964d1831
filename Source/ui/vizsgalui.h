// The entry points of the "Vizsgálatok" menu: each asks its stations (the station chooser) and
// its limits (the input boxes), runs its check of adjust/vizsgal and shows the report in the
// list viewer.
#pragma once

class QWidget;

namespace kv {

void CheckDistances(QWidget* parent = nullptr);
void CheckOrientation(QWidget* parent = nullptr);
void CheckOrientationCount(QWidget* parent = nullptr);
void CheckOrientationLength(QWidget* parent = nullptr);
void CheckIrregularDetailSurvey(QWidget* parent = nullptr);
void CheckCollimation(QWidget* parent = nullptr);
void CheckIndexError(QWidget* parent = nullptr);
void CheckStationCoords(QWidget* parent = nullptr);
void CheckSightedPointCoords(QWidget* parent = nullptr);
void CheckSightedDetailCoords(QWidget* parent = nullptr);
void CheckUnmeasuredPoints(bool basePoints, QWidget* parent = nullptr);
void CheckRepeatedDetailPoints(QWidget* parent = nullptr);
void CheckJkvConsistency(QWidget* parent = nullptr);

}  // namespace kv
