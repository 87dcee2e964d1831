// Hungarian texts of the report layer's own user interface, asked for by key.
#include <cstring>

namespace {

// Pairs a key with its Hungarian text in a constant table that kvprintres_text searches from the
// top. The table and its type are local to this source, so the exported function is the way in.
// Callers depend on the spelling of the keys, while a text can be reworded freely as long as its
// placeholders stay.
struct Entry {
  const char* key;
  const char* text;
};

// Keys must be unique, since the search stops at the first match; texts may repeat, as
// "Szélesség:" does for an object and for the page. The marks %1 and %2 are returned as they
// stand, to be filled in by the caller.
constexpr Entry kTexts[] = {
    {"SearchCaption", "Keresés"},
    {"SearchPrompt", "Keresett szöveg:"},
    {"SearchNotFound", "A keresett szöveg nem található: %1"},
    {"PageOfPages", "%1. oldal / %2"},
    {"Printing", "Nyomtatás..."},
    {"PrintFailed", "A nyomtató nem indítható."},
    // The template designer.
    {"DesignerCaption", "Sablontervező"},
    {"AddText", "Szöveg"},
    {"AddPicture", "Kép"},
    {"AddLine", "Vonal"},
    {"AddRect", "Téglalap"},
    {"AddEllipse", "Ellipszis"},
    {"Delete", "Törlés"},
    {"Undo", "Visszavonás"},
    {"ZoomIn", "Nagyítás"},
    {"ZoomOut", "Kicsinyítés"},
    {"Save", "Mentés"},
    {"SaveAs", "Mentés másként..."},
    {"Close", "Bezárás"},
    {"Bold", "Félkövér"},
    {"Italic", "Dőlt"},
    {"Underline", "Aláhúzott"},
    {"AlignLeft", "Balra"},
    {"AlignCenter", "Középre"},
    {"AlignRight", "Jobbra"},
    {"PropName", "Név:"},
    {"PropLeft", "Bal:"},
    {"PropTop", "Felső:"},
    {"PropWidth", "Szélesség:"},
    {"PropHeight", "Magasság:"},
    {"PropText", "Szöveg:"},
    {"PropFont", "Betűtípus:"},
    {"PropSize", "Méret:"},
    {"PropAlign", "Igazítás:"},
    {"PropPicture", "Képfájl:"},
    {"PictureFiles", "Képek"},
    {"BadPicture", "Az állomány nem használható kép:"},
    {"SaveChanges", "A sablon megváltozott. Menti a változásokat?"},
    {"TemplateFileDesc", "Kovandor nyomtatvány sablon"},
    {"PageGroup", "Lap"},
    {"ObjectGroup", "Objektum"},
    {"PropPaper", "Papír:"},
    {"PaperCustom", "Egyéni"},
    {"PropOrientation", "Tájolás:"},
    {"Portrait", "Álló"},
    {"Landscape", "Fekvő"},
    {"PropPageWidth", "Szélesség:"},
    {"PropPageHeight", "Magasság:"},
    {"PropMarginLeft", "Bal margó:"},
    {"PropMarginTop", "Felső margó:"},
    {"PropMarginRight", "Jobb margó:"},
    {"PropMarginBottom", "Alsó margó:"},
    {"MarginsDoNotFit", "A margók nem hagynak helyet a lapon."},
    {"PropColor", "Szín:"},
    {"ColorCaption", "Szín"},
};

}  // namespace

// The returned pointer refers to a string literal, so it stays valid while this library is loaded
// and must not be freed. A null key and an unknown key both give null, which the caller has to
// check before using the text. The comparison is exact, including case.
extern "C" __attribute__((visibility("default"))) const char* kvprintres_text(const char* key) {
  if (!key) return nullptr;
  for (const Entry& e : kTexts)
    if (std::strcmp(e.key, key) == 0) return e.text;
  return nullptr;
}
