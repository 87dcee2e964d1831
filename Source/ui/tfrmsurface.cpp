/*
 * Logs each window's creation and, on destruction, clears the shared pointer only if it names that
 * window.
 */
#include "ui/tfrmsurface.h"

#include "common/gama_debug.h"

namespace kv {

TfrmSurface* frmSurface = nullptr;

TfrmSurface::TfrmSurface(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSurface");
  DebugLog("TfrmSurface.FormCreate");
}

TfrmSurface::~TfrmSurface() {
  if (frmSurface == this) frmSurface = nullptr;
}

}  // namespace kv
