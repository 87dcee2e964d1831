// The volume window: kept as the main program makes it (one at start-up, one more from the
// never-shown "Számítások" > "DDM" item); it has no content and no caption yet.
#pragma once

#include <QDialog>

namespace kv {

class TfrmSurface : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSurface(QWidget* parent = nullptr);
  ~TfrmSurface() override;
};

// The latest one made; cleared when that one goes.
extern TfrmSurface* frmSurface;

}  // namespace kv
