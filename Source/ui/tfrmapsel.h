// The station chooser and station manager ("Álláspont választó"): the stations of a measurement
// record with check boxes, returning the ids of the checked ones; or, as the manager, batch edits
// of the station data of a working copy written back on OK.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "common/kvmx_types.h"

namespace kv {

class TfrmApSel : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmApSel(QWidget* parent = nullptr);
  ~TfrmApSel() override;

  // The chooser: Mode 0 checks every station at the start, Mode 1 those whose detail points are
  // not yet computed, any other value none. Ids := the checked stations in list order after OK
  // (empty otherwise); true when Ids is not empty. Rec is only read.
  static bool Choose(const std::string& caption, const TJkv& rec, TApIDList& ids, uint8_t mode,
                     QWidget* parent = nullptr);
  // The manager on a working copy of Rec; Rec := the copy and true after OK.
  static bool ManageStations(TJkv& rec, QWidget* parent = nullptr);
};

}  // namespace kv
