/*
 * Rebuilds the plan drawing from the open workspace by turning points, sights, measurement lines,
 * traverses, areas and sheet records into objects of CAD. Redraw clears the drawing and runs the
 * passes in a fixed order; they look points up by name and add objects through the Add primitives
 * or directly to CAD. The passes share ObjectCounter for object ids, CAD.CurrentLayer for the
 * target layer and the limit test in Full. Two passes pump window messages, so Redraw guards
 * against re-entry, and quitting_ carries a closing program from the record pass back to it.
 * Blocks must be defined before anything refers to them by name.
 */
#include "cad/planview.h"

#include <cmath>

#include "cad/resources.h"
#include "common/datetime.h"
#include "common/gama_debug.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/mjkstation.h"
#include "core/munkater.h"
#include "core/mvonal.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "core/options.h"
#include "kvmath/kvmath.h"

namespace kv {

using namespace cad;

namespace {

constexpr double kPi = M_PI;
constexpr const char* kFormatVersion = "KVCAD1";

// Job data has Y as easting and X as northing, while the drawing's x runs to the right, so the two
// are swapped here.
TPoint2D At(const TKoord& p) { return {p.Y, p.X}; }

double GS() { return Options.GraphScale; }

// Gives the point at distance d from a in bearing b. Bearings start at north and turn clockwise,
// while drawing rotations start at the x axis and turn the other way, hence the many kPi / 2 - b
// below.
TKoord Rec(const TKoord& a, double d, double b) {
  TKoord p;
  kvmath::rec(a, d, b, p);
  return p;
}

void Pol(const TKoord& a, const TKoord& b, double& d, double& brg) { kvmath::pol(a, b, d, brg); }

// Rounds to a whole percent, so the text changes only about a hundred times per pass: 1 of 3 gives
// "33%". An empty total gives 0 instead of dividing by zero.
std::string Percent(const char* prefix, int64_t i, int64_t n) {
  const long v = n > 0 ? std::lround(static_cast<double>(i) * 100.0 / static_cast<double>(n)) : 0;
  return std::string(prefix) + std::to_string(v) + "%";
}

}  // namespace

// Only the blocks are made here; fonts and layers need their own calls to LoadFonts and
// SetupLayers.
TPlanView::TPlanView() {
  CreateBlocks();
}

// A bearing in the western half would turn the text upside down, so half a turn is taken off.
// East, b = pi/2, gives 0; west, b = 3pi/2, gives -2pi, which is level again.
double TPlanView::FoldedRotation(double b) { return b < kPi ? kPi / 2 - b : kPi / 2 - b - kPi; }

// Shapes are drawn in units that AddBlock multiplies by the graph scale. Direction symbols lie
// along the x axis, so a rotation of kPi / 2 - b lays them along bearing b. Names must stay within
// 12 characters, because AddBlock cuts longer ones before the lookup.
void TPlanView::CreateBlocks() {
  auto def = [&](const char* name, auto&& fill) {
    TSourceBlock b;
    b.Name = name;
    fill(b);
    CAD.DefineBlock(std::move(b));
  };
  def("mvindit", [](TSourceBlock& b) {
    // The arc leaves the insertion point and ends at (1, 1), where the arrow's shaft begins.
    b.AddArc({1, 0}, 1, kPi, kPi / 2);
    b.AddLine({1, 1}, {2, 1});
    b.AddLine({2, 1}, {1.75, 1.125});
    b.AddLine({2, 1}, {1.75, 0.875});
  });
  def("mvindit2", [](TSourceBlock& b) {
    b.AddArc({-1, 0}, 1, 0, kPi / 2);
    b.AddLine({-1, 1}, {-2, 1});
    b.AddLine({-2, 1}, {-1.75, 1.125});
    b.AddLine({-2, 1}, {-1.75, 0.875});
  });
  def("mvderek", [](TSourceBlock& b) {
    b.AddLine({-1, 0.25}, {-0.25, 0.25});
    b.AddLine({-0.25, 1}, {-0.25, 0.25});
  });
  def("mvkiho", [](TSourceBlock& b) {
    b.AddLine({0, 0}, {1, 0});
    b.AddLine({1, 0}, {1.5, 0.5});
    b.AddLine({1.5, 0}, {2, 0.5});
    b.AddLine({1, 0}, {1.5, -0.5});
    b.AddLine({1.5, 0}, {2, -0.5});
  });
  def("apt", [](TSourceBlock& b) { b.AddPolyline({{-0.866, -0.5}, {0.866, -0.5}, {0, 1}, {-0.866, -0.5}}); });
  def("rpt", [](TSourceBlock& b) { b.AddCircle({0, 0}, 0.5); });
  def("nyil", [](TSourceBlock& b) {
    b.AddLine({-0.75, 0.2598}, {0, 0});
    b.AddLine({-0.75, -0.2598}, {0, 0});
  });
  // Four dashes run from the insertion point outwards; starting at 0.75 keeps them clear of the
  // "rpt" circle of radius 0.5.
  def("rptmer", [](TSourceBlock& b) {
    b.AddLine({0.75, 0}, {2.43, 0});
    b.AddLine({3.27, 0}, {4.95, 0});
    b.AddLine({5.8, 0}, {7.48, 0});
    b.AddLine({8.32, 0}, {10, 0});
  });
  // The shaft is exactly 20 units long; DrawObservation relies on this when it places the label at
  // its middle.
  def("tajir", [](TSourceBlock& b) {
    b.AddLine({0, 0}, {20, 0});
    b.AddLine({19.25, 0.25}, {20, 0});
    b.AddLine({19.25, -0.25}, {20, 0});
  });
  def("orker", [](TSourceBlock& b) {
    b.AddLine({-3, 0}, {3, 0});
    b.AddLine({0, -3}, {0, 3});
  });
  def("svkp", [](TSourceBlock& b) {
    for (double r : {0.5, 0.4, 0.3, 0.2, 0.1}) b.AddCircle({0, 0}, r);
  });
  def("svvp", [](TSourceBlock& b) {
    b.AddLine({0.5, 0}, {0, 1.5});
    b.AddLine({-0.5, 0}, {0, 1.5});
    b.AddLine({-0.5, 0}, {0.5, 0});
  });
}

// Each font is registered under two numbers, i and i + 4, so numbers 0 to 7 are all usable and 4
// to 7 repeat 0 to 3.
void TPlanView::LoadFonts() {
  const char* names[] = {"romanc", "monotxt", "tms", "verdana"};
  for (uint8_t i = 0; i < 4; ++i) {
    std::string bytes;
    LoadResourceStream({}, "fnt", names[i], bytes);
    Fonts.Register(i, bytes);
    Fonts.Register(static_cast<uint8_t>(i + 4), bytes);
  }
}

void TPlanView::SetupLayers() {
  Paint.Background = Options.Hatter;
  SelectionColor = Options.Kijeloles;
  Paint.GridColor = Options.Halo;
  // Xor with 0xFFFFFF inverts each colour channel: a black background gives a white cursor.
  CursorColor = Options.Hatter ^ 0xFFFFFF;
  // Layers 0 to 4 take name, colour, width and visibility from the settings. Code that reads
  // Options.Foliak by layer number must therefore check for layer <= 4 first.
  for (int i = 0; i < 5; ++i) {
    const Tlayer& f = Options.Foliak[static_cast<size_t>(i)];
    TLayer& L = CAD.Layers[static_cast<size_t>(i)];
    L.Name = "Kovandor_" + f.Nev;
    L.PenColor = f.Szin;
    L.PenStyle = TPenStyle::Solid;
    L.PenWidth = f.Vonalvastagsag;
    L.BrushColor = f.Szin;
    L.Visible = f.Be;
    L.Active = true;
    L.Opaque = false;
  }
  // These layers have a fixed look that the settings do not change, and they are always made
  // visible.
  struct Fixed {
    int layer;
    const char* name;
    TColor pen;
    TPenStyle style;
    int width;
    TColor brush;
  };
  static const Fixed fixed[] = {
      {5, "Kovandor_Meresivonal", clRed, TPenStyle::DashDot, 1, clFuchsia},
      {15, "Kovandor_Meresivonal_jk", clRed, TPenStyle::Solid, 1, clFuchsia},
      {6, "Kovandor_Ortogonalispont", clBlue, TPenStyle::Dot, 1, clGreen},
      {16, "Kovandor_Ortogonalispont_jk", clBlue, TPenStyle::Solid, 1, clGreen},
      {8, "Kovandor_Tavmereshiba", clRed, TPenStyle::Solid, 5, clRed},
      {7, "Kovandor_Szelveny", clGreen, TPenStyle::Solid, 1, clGreen},
      {9, "Kovandor_Pontkod", clYellow, TPenStyle::Solid, 1, clYellow},
      {17, "Kovandor_Sokszogvonal", clBlue, TPenStyle::DashDot, 2, clBlue},
  };
  for (const Fixed& f : fixed) {
    TLayer& L = CAD.Layers[static_cast<size_t>(f.layer)];
    L.Name = f.name;
    L.PenColor = f.pen;
    L.PenStyle = f.style;
    L.PenWidth = f.width;
    L.BrushColor = f.brush;
    L.Visible = true;
    L.Active = true;
    L.Opaque = false;
  }
  CAD.CurrentLayer = 0;
}

// Must be asked before each add. A refusal is remembered in LimitReached, which only the next
// Redraw clears, so the user is still told at the end that elements are absent.
bool TPlanView::Full() {
  if (CAD.ObjectsCount() > ObjectLimit) {
    LimitReached = true;
    return true;
  }
  return false;
}

void TPlanView::Progress(const std::string& text) {
  if (OnProgress) OnProgress(text);
}

std::string TPlanView::LimitMessage() const {
  // Short enough for the progress panel beside the others at the window's default width.
  return "Objektumkorlát (" + std::to_string(ObjectLimit) + "): nem minden elem látszik!";
}

void TPlanView::AddLine(const TKoord& a, const TKoord& b, uint8_t layer) {
  if (Full()) return;
  ++ObjectCounter;
  CAD.CurrentLayer = layer;
  CAD.AddLine(ObjectCounter, At(a), At(b));
}

// The block's scale is the graph scale at the moment of the call, so a changed setting shows only
// after a rebuild.
void TPlanView::AddBlock(const std::string& name, const TKoord& p, double rotation, uint8_t layer) {
  if (Full()) return;
  ++ObjectCounter;
  CAD.CurrentLayer = layer;
  CAD.AddBlockRef(ObjectCounter, Utf8Left(name, 12), At(p), rotation, GS());
}

void TPlanView::AddText(const std::string& text, uint8_t layer, const TKoord& p, int height,
                        const std::string& fontName) {
  if (Full()) return;
  ++ObjectCounter;
  CAD.CurrentLayer = layer;
  const double gs = GS();
  const double len = static_cast<double>(Utf8Length(text));
  // The text box starts one scaled unit right of the point and its right edge is estimated at 5
  // units per character: 3 characters at scale 1 span Y + 1 to Y + 15. The anchor ties the label
  // to the point itself, not to the box corner.
  AnchorAt(CAD.AddText(ObjectCounter, text, {p.Y + gs, p.X}, {p.Y + 5 * len * gs, p.X + height * gs}, height * gs,
                       fontName.empty() ? "Arial" : fontName),
           p);
}

void TPlanView::AnchorAt(int32_t index, const TKoord& p) {
  // A negative index denotes no object, so there is nothing to anchor.
  if (index < 0) return;
  CAD.SetAnchor(index, At(p));
}

void TPlanView::AddVectText(const std::string& text, const TKoord& p, uint8_t fontNo, double height, double rotation,
                            uint8_t horzJust, uint8_t vertJust, uint8_t layer) {
  if (Full()) return;
  ++ObjectCounter;
  CAD.CurrentLayer = layer;
  CAD.AddVectText(ObjectCounter, text, fontNo, height * GS(), rotation, horzJust, vertJust, At(p));
}

bool TPlanView::Redraw() {
  // Message pumping inside the passes can lead back here; a nested run would clear the drawing
  // that the outer one is still filling.
  if (redrawing_) return false;
  redrawing_ = true;
  // The destructor resets the flag even when a pass throws; otherwise every later Redraw would be
  // refused.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{redrawing_};

  Ui().SetStatusText("Grafika frissítése...");
  ObjectCounter = 0;
  LimitReached = false;
  CAD.Clear();
  quitting_ = false;
  // With drawing switched off or no workspace open, the view just ends up empty and the call still
  // returns true.
  if (Options.Drawing && Munkater.IsOpen()) {
    DrawTraversesAndAreas();
    DrawMeasurementRecord();
    if (!quitting_) {
      DrawMeasurementLines();
      DrawSheetFile();
      DrawCoordinateList();
    }
  }
  Progress(LimitReached ? LimitMessage() : std::string());
  Ui().SetStatusText("");
  return true;
}

// ---- coordinate list --------------------------------------------------------------------------

void TPlanView::DrawPoint(const TKoord& p, uint8_t layer, const std::string& block) {
  if (Full()) return;
  CAD.CurrentLayer = layer;
  // AddBlock advances ObjectCounter and the labels below reuse its value, so a symbol and its
  // texts share one id.
  AddBlock(block, p, 0, layer);
  // Layers above 4 have no entry in the settings and keep these defaults.
  double h = 2;
  std::string font = "Arial";
  if (layer <= 4) {
    h = Options.Foliak[layer].Betumeret;
    font = Options.Foliak[layer].Betutipus;
  }
  const double gs = GS();
  // Tested again because the symbol just added may have used up the limit.
  if (Full()) return;
  CAD.CurrentLayer = layer;
  AnchorAt(CAD.AddText(ObjectCounter, p.Psz, {p.Y + gs, p.X}, {p.Y + 20 * gs, p.X + h * gs}, h * gs, font), p);
  CAD.CurrentLayer = 9;
  // The point code goes below the point and the number above it. With h = 2 and scale 1, the
  // number's box reaches X + 2 and the code's box X - 2, with letters 1.5 high.
  if (Options.ShowPointCode && !Full())
    AnchorAt(CAD.AddText(ObjectCounter, p.Jel, {p.Y + gs, p.X}, {p.Y + 20 * gs, p.X - h * gs}, 0.75 * h * gs, font),
             p);
}

void TPlanView::DrawCoordinateList() {
  const int32_t vet = Munkater.Vetulet;
  std::string last;
  // The count is read again at every step: the list may change while events are pumped.
  for (int32_t i = 0; i < KoordList.Count(); ++i) {
    if (KoordList[i].Vetulet != vet) continue;
    // Events are let in as the percentage moves: a pump a point would cost more than the drawing.
    std::string text = Percent("Kj: ", i, KoordList.Count());
    if (text != last) {
      Progress(last = text);
      // This is the last pass of Redraw, so a plain return is enough and quitting_ need not be
      // set.
      if (Ui().PumpMessages()) return;  // the program is closing
    }
    // The pump above may have let the list shrink below i.
    if (i >= KoordList.Count()) break;
    const TKoord p = KoordList[i];
    if (p.Apt != 0)
      DrawPoint(p, 0, "apt");
    else
      DrawPoint(p, 1, "rpt");
  }
  Progress("Kj: ok");
  DebugLog("CAD.ObjectsCount=" + std::to_string(CAD.ObjectsCount()) + " ver=" + kFormatVersion);
}

// ---- measurement record -----------------------------------------------------------------------

bool TPlanView::IsGrossDistanceError(double d, const TKoord& s, const TKoord& t, int32_t station, double z,
                                     double tm) {
  if (!(tm > 0)) return false;
  // Without a zenith angle the distance is taken as horizontal.
  const double h = z == -99999.0 ? tm : std::sin(z * kPi / 180.0) * tm;
  // The difference must exceed the limit strictly. For z = 60 and tm = 100 the horizontal part is
  // 86.603; against a computed d of 86.5 that is 0.103 off, an error at a limit of 0.1 but not at
  // 0.2.
  if (!(std::fabs(d - h) > Options.ErrDistLimit)) return false;
  // The row gives the measured, then the computed distance, then computed minus measured, so a
  // positive difference means the coordinates lie farther apart than was measured.
  DistanceErrors.push_back(PadRight(s.Psz, 9) + PadRight(s.Jel, 8) + PadRight(t.Psz, 9) + PadRight(t.Jel, 8) +
                           RealToText(10, 3, h) + RealToText(10, 3, d) + RealToText(10, 3, d - h) + " " +
                           GetStationMjk(station, Jkv));
  return true;
}

// A target with Apt set gets either a full sight line with an arrowhead or a short arrow labelled
// with its name. Any other target gets only dashes at its own end, pointing back to the station.
void TPlanView::DrawObservation(const TKoord& S, const TKoord& T, int32_t station, uint8_t layer, double z,
                                double tm) {
  if (Full()) return;
  const double gs = GS();
  ++ObjectCounter;
  CAD.CurrentLayer = layer;
  double d = 0, b = 0;
  if (T.Apt != 0) {
    Pol(S, T, d, b);
    bool mark = true;
    if (tm > 0) {
      // The test stands first in the condition so that the error is listed even when marking it in
      // the drawing is switched off; with marking on, the sight moves to layer 8.
      if (IsGrossDistanceError(d, S, T, station, z, tm) && Options.ErrDistGraph) CAD.CurrentLayer = 8;
      // The key is built the other way round, target first, so a hit means the target also sighted
      // this station.
      const bool reciprocal = sights_.count(T.Psz + '\n' + S.Psz) != 0;
      // Mode 0 draws every measured distance as a line, mode 1 only those sighted from both ends;
      // in other modes the short arrow is used.
      if (Options.TavGraphMode == 0 || (Options.TavGraphMode == 1 && reciprocal)) {
        // One scaled unit is left free at both ends so that the line does not run into the point
        // symbols.
        const TKoord p2 = Rec(S, d - gs, b), p1 = Rec(S, gs, b);
        const uint8_t cur = CAD.CurrentLayer;
        CAD.AddLine(ObjectCounter, At(p1), At(p2));
        AddBlock("nyil", p2, kPi / 2 - b, cur);
        mark = false;
      }
    }
    if (mark) {
      // Saved before AddBlock changes the current layer: the arrow stays on the sight's own layer,
      // while the label keeps layer 8 for a gross error.
      const uint8_t cur = CAD.CurrentLayer;
      const TKoord p2 = Rec(S, 21 * gs, b), p1 = Rec(S, gs, b);
      AddBlock("tajir", p1, kPi / 2 - b, layer);
      TKoord m;
      m.Y = (S.Y + p2.Y) / 2;
      m.X = (S.X + p2.X) / 2;
      const double h = layer <= 4 ? Options.Foliak[layer].Betumeret / 2 : 1;
      AddVectText(T.Psz, m, 0, h, FoldedRotation(b), jhCenter, jvBottom, cur);
    }
    return;
  }
  // The bearing is taken from target to station here, so the dashes run back towards the station.
  Pol(T, S, d, b);
  if (IsGrossDistanceError(d, S, T, station, z, tm) && Options.ErrDistGraph) CAD.CurrentLayer = 8;
  CAD.AddBlockRef(ObjectCounter, "rptmer", At(T), kPi / 2 - b, gs);
}

void TPlanView::DrawMeasurementRecord() {
  if (Full()) return;
  DistanceErrors.clear();
  sights_.clear();
  // All sights are collected before any is drawn, since the return sight may come later in the
  // record. The newline keeps the names apart: "1" with "23" must not equal "12" with "3".
  for (int32_t j = 1; j <= Jkv.MpCount; ++j) {
    const TJkvMp& m = Jkv.Mp[j];
    if (m.Ap >= 1 && m.Ap <= Jkv.ApCount) sights_.insert(Jkv.Ap[m.Ap].Psz + '\n' + m.Psz);
  }
  std::string last;
  for (int32_t j = 1; j <= Jkv.MpCount; ++j) {
    std::string text = Percent("Mjk: ", j, Jkv.MpCount);
    if (text != last) Progress(last = text);
    const TJkvMp m = Jkv.Mp[j];
    TKoord S, T;
    // The index check comes first because it protects the access to Jkv.Ap. A sight is skipped
    // when either point is unknown; layer 3 takes targets with Apt set, layer 4 the rest.
    if (m.Ap >= 1 && m.Ap <= Jkv.ApCount && FindPoint(Jkv.Ap[m.Ap].Psz, S) && FindPoint(m.Psz, T))
      DrawObservation(S, T, m.Ap, T.Apt != 0 ? 3 : 4, m.Z, m.T);
    if (Ui().PumpMessages()) {  // the program is closing: no list, no more drawing
      quitting_ = true;
      sights_.clear();
      return;
    }
  }
  Progress("Mjk: ok");
  if (Options.ErrShowMessage && !DistanceErrors.empty())
    ShowInfoList(DistanceErrorList(DistanceErrors), "Mérési jegyzőkönyv", "Durva távmérési hibák",
                 "Hibahatár: " + RealToText(0, Options.Maxtiz, Options.ErrDistLimit));
  sights_.clear();
}

// The header goes into a new list, so DistanceErrors keeps only its rows.
std::vector<std::string> DistanceErrorList(const std::vector<std::string>& errors) {
  std::vector<std::string> out;
  out.reserve(errors.size() + 2);
  out.push_back("Álláspont          Irányzott pont       Tv(mért)  Tv(szám)   Eltérés Mérési jkv");
  out.push_back(DashLine());
  out.insert(out.end(), errors.begin(), errors.end());
  return out;
}

// ---- measurement lines ------------------------------------------------------------------------

void TPlanView::DrawMeasurementLines() {
  if (Full()) return;
  LoadMvonalak();
  const double gs = GS();
  const int dec = Options.Maxtiz;
  auto txt = [&](double v) { return RealToText(0, dec, v); };
  for (const TMvonal& line : Mvonalak) {
    TKoord A, B;
    if (!FindPoint(line.Kezdo, A) || !FindPoint(line.Veg, B)) continue;
    AddLine(A, B, 5);
    double D = 0, b = 0;
    // D is the length from the coordinates, and k below stretches measured values to fit it: with
    // D = 100.2 and a measured 100, k is 1.002 and a point at 50 is placed 50.1 from the start.
    Pol(A, B, D, b);
    // A line without a measured length is drawn at the scale of its coordinates.
    const double k = line.Hossz > 0 ? D / line.Hossz : 1.0;
    // Both start at 0, the line's start, so Fmin counts only if some point lies behind it and Fmax
    // only if one lies ahead.
    double minA = 0, maxA = 0;
    TKoord Fmin, Fmax;
    for (const TMvPont& mp : line.Pontok) {
      const double a = mp.A, o = mp.B;
      TKoord P;
      // Coordinates from the list are used only once the line has been computed; until then the
      // point is placed from its measurements.
      if (!(line.Szamitva && FindPoint(mp.Psz, P))) {
        // Here a runs along the line and o to its side. For o = 0 and a > 0, beta is a quarter
        // turn, which cancels the -kPi / 2 and puts the point on the line.
        double r = 0, beta = 0;
        kvmath::pol_yx(0, 0, a, o, r, beta);
        P = Rec(A, k * r, b - kPi / 2 + beta);
        P.Psz = mp.Psz;
        P.Jel = mp.Jel;
        P.Vetulet = Munkater.Vetulet;
        P.Datum = Now();
        P.Forras = 12;
      }
      DrawPoint(P, 16, "rpt");
      double e = 0, c = 0;
      Pol(A, P, e, c);
      // Signed distance along the line to the foot of the perpendicular: a point 5 away at 60
      // degrees gives 2.5. A negative value lies behind the start, so it is laid off backwards
      // with a positive length.
      const double l = std::cos(b - c) * e;
      const TKoord F = l >= 0 ? Rec(A, l, b) : Rec(A, -l, b + kPi);
      if (a <= minA) {
        minA = a;
        Fmin = F;
      }
      if (a >= maxA) {
        maxA = a;
        Fmax = F;
      }
      if (o != 0) {
        AddLine(P, F, 6);
        // The right-angle mark fills one quadrant of its block. Each case turns it by a multiple
        // of 90 degrees so that it lies on the point's side of the line and towards the start A.
        double r = kPi / 2 - b;
        if (a > 0 && o > 0) r = kPi / 2 - b;
        else if (a > 0 && o < 0) r = kPi - b;
        else if (a < 0 && o > 0) r = -b;
        else if (a < 0 && o < 0) r = 3 * kPi / 2 - b;
        AddBlock("mvderek", F, r, 16);
      }
      if (a > 0) {
        AddVectText(txt(a) + "-", F, 0, 1.5, kPi / 2 - b, jhRight, o >= 0 ? jvBottom : jvTop, 16);
        if (o > 0) AddVectText(txt(o), P, 0, 1.5, kPi - b, jhRight, jvBottom, 16);
        if (o < 0) AddVectText(txt(-o), P, 0, 1.5, 2 * kPi - b, jhRight, jvTop, 16);
      } else if (a < 0) {
        AddVectText(txt(a), F, 0, 1.5, kPi / 2 - b, jhLeft, o >= 0 ? jvBottom : jvTop, 16);
        if (o > 0) AddVectText(txt(o), P, 0, 1.5, kPi - b, jhRight, jvTop, 16);
        if (o < 0) AddVectText(txt(-o), P, 0, 1.5, 2 * kPi - b, jhRight, jvBottom, 16);
      }
    }
    if (maxA > 0) AddBlock("mvindit", A, kPi / 2 - b, 15);
    AddVectText("(" + txt(line.Hossz) + ")    ", B, 0, 1.5, kPi / 2 - b, jhRight, jvBottom, 16);
    // Points behind the start need the line extended backwards, with an end mark turned by half a
    // turn and a second starting arrow pointing that way.
    if (minA < 0) {
      AddLine(A, Fmin, 5);
      AddBlock("mvkiho", Fmin, 3 * kPi / 2 - b, 15);
      AddBlock("mvindit2", A, kPi / 2 - b, 15);
    }
    if (maxA > D) {
      AddLine(B, Fmax, 5);
      AddBlock("mvkiho", Fmax, kPi / 2 - b, 15);
    }
    (void)gs;
  }
}

// ---- traverses and areas ----------------------------------------------------------------------

void TPlanView::DrawTraverse(const std::string& name, const std::vector<std::string>& items) {
  // The first three items are not points, so five items are the least that give one leg.
  if (items.size() < 5) return;
  const size_t n = items.size() - 3;
  std::vector<TKoord> p(n);
  std::vector<char> found(n);
  // Unknown points keep their place in the list, so a gap drops the legs on both sides of it
  // instead of joining its neighbours.
  for (size_t i = 0; i < n; ++i) found[i] = FindPoint(items[i + 3], p[i]);
  for (size_t i = 0; i + 1 < n; ++i)
    if (found[i] && found[i + 1]) AddLine(p[i], p[i + 1], 17);
  // The name goes on the middle leg: 8 items give 5 points, h = 2, and the label sits halfway
  // between p[1] and p[2].
  const size_t h = n / 2;
  double d = 0, b = 0;
  if (found[h - 1] && found[h]) {
    TKoord m;
    m.Y = (p[h - 1].Y + p[h].Y) / 2;
    m.X = (p[h - 1].X + p[h].X) / 2;
    Pol(m, p[h], d, b);
    AddVectText(name, m, 0, 4, FoldedRotation(b), jhCenter, jvCenter, 17);
  }
  const double gs = GS();
  if (found[0] && found[1]) {
    Pol(p[0], p[1], d, b);
    AddBlock("svkp", Rec(p[0], 10 * gs, b), 0, 17);
  }
  if (found[n - 1] && found[n - 2]) {
    // The bearing runs from the last point inwards, and kPi - b turns the triangle's tip back
    // towards that last point.
    Pol(p[n - 1], p[n - 2], d, b);
    AddBlock("svvp", Rec(p[n - 1], 10 * gs, b), kPi - b, 17);
  }
}

void TPlanView::DrawArea(const std::string& name, const std::vector<std::string>& items, uint8_t layer) {
  if (Full()) return;
  std::vector<TPoint2D> v;
  double ym = 0, xm = 0;
  TKoord q;
  for (const std::string& psz : items) {
    // Unknown corners are left out and the outline closes over the remaining ones.
    if (!FindPoint(psz, q)) continue;
    v.push_back(At(q));
    ym += q.Y;
    xm += q.X;
  }
  // Also keeps the averages below from dividing by zero.
  if (v.empty()) return;
  // The label stands at the mean of the corners, which is not the centre of the surface.
  ym /= static_cast<double>(v.size());
  xm /= static_cast<double>(v.size());
  const Tlayer& f = Options.Foliak[layer <= 4 ? layer : 2];
  ObjectCounter += 2;
  CAD.CurrentLayer = layer;
  // This recolours the whole layer, not just this outline, and holds until SetupLayers runs again.
  // On a black background the xor leaves the colour as it is.
  CAD.Layers[layer].PenColor = f.Szin ^ Options.Hatter;
  CAD.AddPolyline(ObjectCounter, std::move(v), true);
  ObjectCounter += 2;
  const double h = std::round(f.Betumeret * GS());
  CAD.AddText(ObjectCounter, name, {ym, xm}, {ym + 20, xm + h + 1}, h, f.Betutipus);
}

void TPlanView::DrawTraversesAndAreas() {
  if (Full() || !Munkater.IsOpen()) return;
  const auto file = KvdrFileName();
  std::error_code ec;
  // The error_code form does not throw; a workspace without this file simply has no traverses or
  // areas to draw.
  if (!std::filesystem::is_regular_file(file, ec)) return;
  LoadKvdrTraverses(file);
  const TKvdrContent c = ReadKvdr(file);
  for (const TKvdrEntry& e : c.Traverses) DrawTraverse(e.Name, e.Items);
  for (const TKvdrEntry& e : c.Areas) DrawArea(e.Name, e.Items, 2);
}

// ---- sheet drawing ----------------------------------------------------------------------------

void TPlanView::DrawSheetRecords(const std::vector<TKvscRecord>& records) {
  for (const TKvscRecord& r : records) {
    TKoord a, b;
    a.Y = r.Y1;
    a.X = r.X1;
    b.Y = r.Y2;
    b.X = r.X2;
    // Value is used as the rotation of a block, and the second position matters only for lines.
    // Kinds other than B, T and L are ignored.
    if (r.Kind == 'B')
      AddBlock(r.Text, a, r.Value, r.Layer);
    else if (r.Kind == 'T')
      AddText(r.Text, r.Layer, a, 7, "");
    else if (r.Kind == 'L')
      AddLine(a, b, r.Layer);
  }
}

void TPlanView::DrawSheetFile() {
  if (Full() || !Munkater.IsOpen()) return;
  DrawSheetRecords(ReadKvsc(WorkspaceFileName(".kvsc")));
}

}  // namespace kv
