/*
 * Puts coordinate-list points into the drawing of a running AutoCAD. AcadPrepare must succeed
 * first: it keeps the application and the model space in one process-wide state and makes the
 * layers and the block that the two drawing functions name. These take the model space from that
 * state and do nothing when there is none. AcadRelease empties the state, after which drawing is
 * silent until the next preparation.
 */
#include "platform/acadpntdraw.h"

#include <cstdio>
#include <memory>

#include "platform/acadauto.h"

namespace kv {

namespace {

const char* const kBlock = "KOVANDOR_PONT";

struct Kept {
  std::shared_ptr<IAcadApplication> app;
  std::shared_ptr<IAcadSpace> modelSpace;
};

Kept& State() {
  static Kept k;
  return k;
}

std::string Height(double z) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.3f", z);
  return buf;
}

}  // namespace

bool AcadPrepare() {
  std::shared_ptr<IAcadApplication> app = GetRunningAcad();
  if (!app) return false;
  std::shared_ptr<IAcadDocument> doc = app->ActiveDocument();
  if (!doc) return false;
  std::shared_ptr<IAcadSpace> ms = doc->ModelSpace();
  if (!ms) return false;
  // The state changes only here, so a failed connection above leaves the references of an earlier
  // preparation in use.
  State() = Kept{app, ms};

  const char* const layers[] = {"KOVANDOR_PT", "KOVANDOR_PSZ", "KOVANDOR_KOD", "KOVANDOR_MAG"};
  std::shared_ptr<IAcadLayers> ls = doc->Layers();
  // The colours follow the order of the array, from 1 for KOVANDOR_PT to 4 for KOVANDOR_MAG, and
  // are set again at each preparation.
  for (int i = 0; i < 4; ++i) ls->Add(layers[i])->SetColor(i + 1);

  std::shared_ptr<IAcadBlocks> blocks = doc->Blocks();
  // A block of this name already in the drawing is used as it stands, so a change to the
  // definition below does not reach such drawings.
  for (int i = 0; i < blocks->Count(); ++i)
    if (blocks->Item(i)->Name() == kBlock) return true;
  const AcadPoint o{};
  std::shared_ptr<IAcadSpace> b = blocks->Add(o, kBlock);
  b->AddPoint(o)->SetLayer("KOVANDOR_PT");
  struct Def { const char* prompt; const char* tag; const char* layer; int align; };
  const Def defs[] = {{"psz", "PSZ", "KOVANDOR_PSZ", 12}, {"jel", "JEL", "KOVANDOR_KOD", 6},
                      {"mag", "MAG", "KOVANDOR_MAG", 8}};
  for (const Def& d : defs) {
    std::shared_ptr<IAcadEntity> a = b->AddAttribute(1, 0, d.prompt, o, d.tag, "0");
    a->SetLayer(d.layer);
    a->SetAlignment(d.align);
    a->SetTextAlignmentPoint(o);
  }
  return true;
}

void AcadDrawPoint(const std::string& Psz, const std::string& Jel, bool Is3D, double Y, double X, double Z,
                   double Size) {
  std::shared_ptr<IAcadSpace> ms = State().modelSpace;
  if (!ms) return;
  const AcadPoint p{Y, X, Is3D ? Z : 0.0};
  std::shared_ptr<IAcadEntity> e = ms->AddPoint(p);
  e->SetLayer("KOVANDOR_PT");
  e->Update();
  auto text = [&](const std::string& t, const char* layer, int align) {
    std::shared_ptr<IAcadEntity> x = ms->AddText(t, p, Size);
    x->SetLayer(layer);
    x->SetAlignment(align);
    x->SetTextAlignmentPoint(p);
    x->Update();
  };
  text(Psz, "KOVANDOR_PSZ", 12);
  if (!Jel.empty()) text(Jel, "KOVANDOR_KOD", 6);
  // The height text depends on Z alone, not on Is3D: a flat point with Z 101.5 still gets
  // "101.500", and a Z of exactly 0 counts as no height.
  if (Z != 0) text(Height(Z), "KOVANDOR_MAG", 8);
}

void AcadInsertPointBlock(const std::string& Psz, const std::string& Jel, bool Is3D, double Y, double X, double Z,
                          double Size) {
  std::shared_ptr<IAcadSpace> ms = State().modelSpace;
  if (!ms) return;
  const AcadPoint p{Y, X, Is3D ? Z : 0.0};
  std::shared_ptr<IAcadBlockReference> r = ms->InsertBlock(p, kBlock, Size, Size, Size, 0);
  r->SetLayer("KOVANDOR_PT");
  std::vector<std::shared_ptr<IAcadAttribute>> attrs = r->GetAttributes();
  // Attributes are matched by tag, so their order is free. A missing value is written as one
  // blank, which replaces the "0" of the definition.
  for (size_t i = 0; i < attrs.size() && i < 3; ++i) {
    const std::string tag = attrs[i]->TagString();
    if (tag == "PSZ") attrs[i]->SetTextString(Psz);
    else if (tag == "JEL") attrs[i]->SetTextString(Jel.empty() ? " " : Jel);
    else if (tag == "MAG") attrs[i]->SetTextString(Z != 0 ? Height(Z) : " ");
  }
  r->Update();
}

void AcadRelease() { State() = Kept{}; }

}  // namespace kv
