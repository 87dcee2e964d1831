// The composing grid of the two-list windows: points or shapes moved from a source list to the
// chosen one and back.
#pragma once

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// Made in group: a caption over the source list (left) and over the chosen one (right), and
// between them the buttons w moves items with: ">" and ">>" the selected or all across, "<" and
// "<<" back. button(caption, name) makes each one (btnAddSel, btnAddAll, btnRemSel, btnRemAll);
// with packed the column keeps them together at its top.
template <class W, class MakeButton>
QGridLayout* TransferGrid(W& w, QGroupBox* group, const char* leftCaption, QListWidget* left,
                          const char* rightCaption, QListWidget* right, MakeButton button, bool packed) {
  auto* g = new QGridLayout(group);
  g->addWidget(new QLabel(leftCaption), 0, 0);
  g->addWidget(new QLabel(rightCaption), 0, 2);
  g->addWidget(left, 1, 0);
  auto* mid = new QVBoxLayout;
  w.btnAddSel = button(">", "btnAddSel");
  w.btnAddAll = button(">>", "btnAddAll");
  w.btnRemSel = button("<", "btnRemSel");
  w.btnRemAll = button("<<", "btnRemAll");
  for (QPushButton* b : {w.btnAddSel, w.btnAddAll, w.btnRemSel, w.btnRemAll}) mid->addWidget(b);
  if (packed) mid->addStretch();
  g->addLayout(mid, 1, 1);
  g->addWidget(right, 1, 2);
  QObject::connect(w.btnAddSel, &QPushButton::clicked, &w, [&w] { w.btnAddSelClick(); });
  QObject::connect(w.btnAddAll, &QPushButton::clicked, &w, [&w] { w.btnAddAllClick(); });
  QObject::connect(w.btnRemSel, &QPushButton::clicked, &w, [&w] { w.btnRemSelClick(); });
  QObject::connect(w.btnRemAll, &QPushButton::clicked, &w, [&w] { w.btnRemAllClick(); });
  return g;
}

}  // namespace kv
