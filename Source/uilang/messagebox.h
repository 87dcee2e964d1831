// Message boxes whose caption is never cut, for every program of the suite.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kv {

// A message box is only as wide as its text, and a window manager cuts a caption wider than the
// window ("Szá… gép"): a spacer across the box's grid keeps room for the whole caption beside
// the title bar's buttons.
void KeepCaptionWhole(QMessageBox& box);

// A box with an OK button and its caption kept whole; returns when it is closed.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text);

}  // namespace kv
