#include "ui/tfrmapsel.h"

namespace kv {

TfrmApSel::TfrmApSel(QWidget* parent) : QDialog(parent) {}
TfrmApSel::~TfrmApSel() = default;

bool TfrmApSel::Choose(const std::string&, const TJkv&, TApIDList& ids, uint8_t, QWidget*) {
  ids.clear();
  return false;
}

bool TfrmApSel::ManageStations(TJkv&, QWidget*) { return false; }

}  // namespace kv
