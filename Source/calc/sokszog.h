// Traverses: the four computations (oriented at both ends, oriented at the start, fitted between
// two given points, free), their misclosures and limits, and the accept step that stores the new
// points and writes the log block. No window here: the traverse window shows the rows and boxes
// this gives and keeps the definitions in the drawing file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"
#include "common/kvkj_inc.h"

namespace kv {

// One traverse point.
struct TSokszogPont {
  std::string Psz;       // as listed, at most 20 characters
  TKoord Koord;          // a given point's record, or the one the computation fills
  double Hatra = 0;      // leg to the previous point
  double Elore = 0;      // leg to the next point
  double Iranyszog = 0;  // bearing of the leg to the next point, degrees
  double Toresszog = 0;  // traverse angle; at the ends the orientation terms of the kind
};
using TSokszogVonal = std::vector<TSokszogPont>;

// Traverse kinds.
enum : int32_t { kSvBothEnds = 2, kSvStartOnly = 4, kSvFitted = 8, kSvFree = 16 };

// The kind code of a type item (0-3), 0 for any other item; and back (-1 for an unknown kind).
int32_t TraverseKindOfItem(int item);
int TraverseItemOfKind(int32_t kind);
// Window caption and log title of a kind (empty for an unknown one).
std::string TraverseCaption(int32_t kind);
std::string TraverseLogTitle(int32_t kind);
// Order code of the class (0-2) and rank (0-1) items; an item outside the lists adds 0.
int32_t TraverseOrderCode(int classItem, int rankItem);

// One row of the point list after a computation.
struct TSokszogRow {
  std::string Psz, Hatra, Elore, Toresszog, Y, X;
  bool Given = false;
};

class TSokszogSzamitas {
 public:
  explicit TSokszogSzamitas(TTajPolEnv env) : env_(env) {}

  TSokszogVonal Pontok;
  int32_t Tipus = kSvBothEnds;
  int32_t Rend = 0;
  bool Szamitva = false;
  double SzogZaro = 0, SzogHatar = 0;
  double ZaroY = 0, ZaroX = 0;
  double HosszZaro = 0, HosszHatar = 0;
  double Meretarany = 1;

  // Appends a zero-filled point with that number (cut to 20 characters).
  void AppendPoint(const std::string& psz);
  double TotalLength() const;

  // The computation of Tipus (messages in boxes captioned with the kind's caption). False, with
  // Szamitva false, when it cannot compute; an unknown kind says "Nem kezelt sokszögvonal típus!".
  bool Compute();
  bool ComputeBothEndsOriented();
  bool ComputeStartOriented();
  bool ComputeFitted();
  bool ComputeFree();

  // After a successful computation: the rows of the list and the four box texts (angle
  // misclosure, its limit, linear misclosure, its limit; empty where the kind shows none).
  std::vector<TSokszogRow> Rows() const;
  std::vector<std::string> BoxTexts() const;

  // Stores the new points, saves the coordinate list and writes the log block (number and order
  // texts as the window shows them). False (nothing done) when not computed.
  bool Accept(const std::string& number, const std::string& classText, const std::string& rankText);

  TTajPolEnv& Env() { return env_; }

 private:
  bool Fail(const std::string& text);
  bool Gather();
  // Bearings and legs from Toresszog; leg lengths times scale. Fills dy_, dx_.
  void Legs(double scale);
  // Points 1 .. last from point 0 along the legs with the misclosures spread by length.
  void PlacePoints(int last, double zaroY, double zaroX);
  std::string Caption() const { return TraverseCaption(Tipus); }
  // Szamitva, unless a point or a misclosure is no finite number (refused with its message).
  bool Finish();

  TTajPolEnv env_;
  std::vector<double> dy_, dx_;
};

}  // namespace kv
