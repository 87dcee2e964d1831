#include "ui/menutable.h"

namespace kv {

const std::vector<TMenuItemDef>& MainMenuItems() {
  static const std::vector<TMenuItemDef> items = {
      // Top menus.
      {"mnuMunkater", "", "&Munkaterület", "", mfSubmenu, "", ""},
      {"mnuEszkozok", "", "&Eszközök", "", mfSubmenu, "", ""},
      {"mnuJkv", "", "Mérési &jegyzőkönyv", "", mfSubmenu | mfWorkspace, "", ""},
      {"mnuKoord", "", "&Koordináták", "", mfSubmenu | mfWorkspace, "", ""},
      {"mnuSzamitasok", "", "&Számítások", "", mfSubmenu | mfWorkspace, "", ""},
      {"mnuVizsg", "", "&Vizsgálatok", "", mfSubmenu | mfWorkspace, "", ""},
      {"mnuAblak", "", "&Ablak", "", mfSubmenu, "", ""},
      {"mnuSugo", "", "Sú&gó", "", mfSubmenu, "", ""},

      // Munkaterület
      {"mnuUjMunkater", "mnuMunkater", "Ú&j...", "Ctrl+N", 0, "", "Új munkaterület létrehozása"},
      {"mnuMegnyitMunkater", "mnuMunkater", "&Megnyit...", "Ctrl+O", 0, "", "Munkaterület megnyitása"},
      {"mnuMunkaterModify", "mnuMunkater", "Mó&dosítás...", "", 0, "Mód", "A munkaterület adatainak módosítása"},
      {"mnuSave", "mnuMunkater", "M&entés", "Ctrl+S", 0, "", "A munkaterület mentése"},
      {"mnuMunkaterInfo", "mnuMunkater", "&Info...", "", 0, "", "A munkaterület jellemző adatai"},
      {"mnuMunkaterClose", "mnuMunkater", "&Bezár...", "", 0, "", "A munkaterület bezárása"},
      {"mnuBiztMentes", "mnuMunkater", "Biz&tonsági mentés", "", mfSubmenu | mfSeparator, "BK", ""},
      {"mnuArcive", "mnuBiztMentes", "&Létrehozás...", "", 0, "", "Biztonsági mentés készítése"},
      {"mnuRestore", "mnuBiztMentes", "&Visszaállítás...", "", 0, "", "Munkaterület visszaállítása"},
      {"mnuTorolMunkater", "mnuMunkater", "&Töröl...", "Ctrl+T", 0, "", "Munkaterület törlése"},
      {"mnuKilep", "mnuMunkater", "&Kilépés", "Alt+F4", mfSeparator, "", "Kilépés a Kovandorből"},

      // Eszközök
      {"mnuCimlap", "mnuEszkozok", "&Címlap nyomtatás...", "", 0, "Cím", ""},
      {"mnuGeoCode", "mnuEszkozok", "&Geocode kommunikáció...", "", 0, "GC", ""},
      {"mnuSzelv", "mnuEszkozok", "&Szelvény műveletek...", "", 0, "Sz", ""},
      {"mnuLoadKVdf", "mnuEszkozok", "&Nyomtatvány betöltés...", "", 0, "", ""},
      {"mnuCalculator", "mnuEszkozok", "Számoló&gép...", "", mfSeparator, "", ""},
      {"mnuOptions", "mnuEszkozok", "&Beállítások...", "Ctrl+B", mfSeparator, "", ""},
      {"mnuErrLimEdit", "mnuEszkozok", "&Hibahatár szerkesztő...", "", mfMaintainer | mfNoToolbar, "", ""},

      // Mérési jegyzőkönyv
      {"mnuJkvSzerk", "mnuJkv", "&Szerkesztés...", "Ctrl+J", 0, "MJ", ""},
      {"mnuJkvApManager", "mnuJkv", "Álláspont &kezelő...", "Ctrl+M", 0, "ÁP", ""},
      {"mnuJkvOsszeforgat", "mnuJkv", "&Iránysorozatok összeforgatása...", "", 0, "Ö", ""},
      {"mnuJkvTajir", "mnuJkv", "&Tájkékozott irányérték kezelő...", "Ctrl+Z", 0, "TI", ""},
      {"mnuJkvInfo", "mnuJkv", "I&nfromáció...", "Ctrl+I", 0, "", ""},
      {"mnuJkvNyomtat", "mnuJkv", "&Nyomtatás...", "Ctrl+P", 0, "", ""},
      {"mnuJkvChangeRptSz", "mnuJkv", "&Részlepontok átszámozása...", "", mfSeparator, "Ász", ""},
      {"TBXItem3", "mnuJkv", "&Mért pontok újraosztályozása...", "", 0, "Oszt", ""},
      {"mnuJkvKizartMegsz", "mnuJkv", "Ki&zárt irányok megszüntetése...", "", 0, "KI", ""},
      {"mnuJkvBetolt", "mnuJkv", "&Betöltés fájlból...", "", mfSeparator, "", ""},
      {"mnuJkvExportMJK", "mnuJkv", "&Mentés fájlba...", "", 0, "", ""},
      {"mnuJkvAdatrogzito", "mnuJkv", "Beltöltés adatrögzítőből...", "", mfNeverShown, "", ""},
      {"mnuRandErr", "mnuJkv", "Véletlen Hiba Generálás...", "", mfNeverShown, "", ""},
      {"mnuJkvRepair", "mnuJkv", "&Javít...", "", mfMaintainer | mfSeparator | mfNoToolbar, "", ""},

      // Koordináták
      {"mnuKoordSzerk", "mnuKoord", "&Koordináta jegyzék...", "Ctrl+K", 0, "KJ", ""},
      {"mnuKoordNyomtat", "mnuKoord", "&Nyomtatás...", "", 0, "", ""},
      {"mnuKoordImport", "mnuKoord", "&Betölés fájlból...", "", mfSeparator, "", ""},
      {"mnuKoordExport", "mnuKoord", "&Mentés fájlba...", "", 0, "", ""},
      {"mnuKoordKezi", "mnuKoord", "Ké&zi bevitel...", "", mfSeparator, "+P", ""},
      {"mnuKoordAdatrogzito", "mnuKoord", "Betöltés adatrögzítőből...", "", mfNeverShown, "", ""},

      // Számítások
      {"mnuSzamTajek", "mnuSzamitasok", "&Tájékozás, poláris pont...", "", 0, "Táj", ""},
      {"mnuSzamSv", "mnuSzamitasok", "&Sokszögvonalak...", "", 0, "Sv", ""},
      {"mnuMetszesek", "mnuSzamitasok", "&Metszések", "", mfSubmenu, "Me", ""},
      {"mnuSzamMetszElo", "mnuMetszesek", "&Előmetszés...", "", 0, "", ""},
      {"mnuSzamMetszIv", "mnuMetszesek", "Í&vmetszés...", "", 0, "", ""},
      {"mnuSzamMetszOldal", "mnuMetszesek", "&Oldalmetszés...", "", 0, "", ""},
      {"mnuSzamMetszHatra", "mnuMetszesek", "&Hátrametszés...", "", 0, "", ""},
      {"mnuSzamEgyIr", "mnuMetszesek", "E&gyenes metszése irányokkal...", "", 0, "", ""},
      {"mnuSzamMagaspont", "mnuSzamitasok", "Ma&gaspont levezetés...", "", mfSeparator, "Mp", ""},
      {"mnuSzamKiegy", "mnuSzamitasok", "&Hálózat kiegyenlítés...", "", 0, "Kgy", ""},
      {"mnuSzamEgypontKiegy", "mnuSzamitasok", "Egy&pontos kiegyenltés...", "", 0, "1P", ""},
      {"mnuSzamSzabadAP3", "mnuSzamitasok", "Sza&bad álláspont számítás...", "", 0, "SzÁ", ""},
      {"mnuTrig", "mnuSzamitasok", "T&rigonometriai magasságszámítás", "", mfSubmenu | mfSeparator, "Tr", ""},
      {"TBXItem1", "mnuTrig", "Trigonometriai &hátrametszés...", "", 0, "", ""},
      {"mnuTrigElom", "mnuTrig", "Trigonometriai &előmetszés...", "", 0, "", ""},
      {"mnuTrigVon", "mnuTrig", "Trigonometriai &vonal...", "", 0, "", ""},
      {"mnuTrigHalo", "mnuTrig", "Trigonometriai há&lózat...", "", 0, "", ""},
      {"mnuTrigHatraRegi", "mnuTrig", "Hátrametszés (régi)...", "", mfNeverShown, "", ""},
      {"mnuTranszf", "mnuSzamitasok", "Transz&formáció", "", mfSubmenu, "Trf", ""},
      {"mnuTranszfCalcPrm", "mnuTranszf", "&Paraméterek számítása...", "", 0, "", ""},
      {"mnuTranszfCalcPnt", "mnuTranszf", "P&ontok átszámítása...", "", 0, "", ""},
      {"mnuSzamWgsEov", "mnuSzamitasok", "&WGS84 - EOV transzformáció...", "", 0, "W84", ""},
      {"mnuTer", "mnuSzamitasok", "Terü&letszámítás...", "", mfSeparator, "T", ""},
      {"mnuSzamRmpolar", "mnuSzamitasok", "P&oláris részletmérés számítás...", "", 0, "Rp", ""},
      {"mnuSzamMvonal", "mnuSzamitasok", "Mérési &vonal...", "", 0, "Mv", ""},
      {"mnuSzamEgymetsz", "mnuSzamitasok", "Egyenesek metszéspo&ntja...", "", 0, "X", ""},
      {"mnuKitmer", "mnuSzamitasok", "&Kitűzési méretek...", "", 0, "Kit", ""},
      {"mnuSzamOrto", "mnuSzamitasok", "Ortogonálisan bemért pontok...", "", 0, "Ort", ""},
      {"mnuSzamIrtav", "mnuSzamitasok", "Irányszög és távolság...", "", 0, "δt", ""},
      {"mnuSzamDDM", "mnuSzamitasok", "DDM", "", mfNeverShown, "", ""},
      {"mnuSzamVonalszint", "mnuSzamitasok", "Vonalszintezés...", "", mfNeverShown, "", ""},

      // Vizsgálatok
      {"mnuVizsgTav", "mnuVizsg", "&Távmérés...", "", 0, "Táv", "Távmérés vizsgálat"},
      {"mnuVizsgTajekozas", "mnuVizsg", "T&ájékozás...", "", 0, "Táj", "Tájékozás vizsgálat"},
      {"mnuVizsgTajirSzam", "mnuVizsg", "Tájékozó irányok &száma...", "", 0, "", "Tájékozó irányok számának vizsgálata"},
      {"mnuVizsgTajirHossz", "mnuVizsg", "Tájékozó irányok &hossza...", "", 0, "", "Tájékozó irányok hosszának vizsgálata"},
      {"mnuVizsgApKoord", "mnuVizsg", "Álláspontok &koordinátái...", "", mfSeparator, "ÁK", "Álláspontok koordinátáinak vizsgálata"},
      {"mnuVizsgIpKoordApt", "mnuVizsg", "Irányzott &alappontok koordinátái...", "", 0, "", "Irányzott alappontok koordinátáinak vizsgálata"},
      {"mnuVizsgIpKoordRpt", "mnuVizsg", "Irányzott &részletpontok koordinátái...", "", 0, "", "Irányzott részletpontok koordinátáinak vizsgálata"},
      {"mnuVizsgKoordAz", "mnuVizsg", "Koordináta a&zonosság...", "", 0, "=", "Koordináta azonosság vizsgálat"},
      {"mnuVizsgSzabRpt", "mnuVizsg", "Szabálytalan részletmérés...", "", mfSeparator, "", "Szabálytalan részletmérés vizsgálata"},
      {"mnuVizsgRpTobbszor", "mnuVizsg", "Többször előforduló részletpontok...", "", 0, "", "Többször előforduló részletpontok"},
      {"mnuVizsgNemMertAP", "mnuVizsg", "Nem mért alappontok...", "", 0, "", "Nem mért alappontok"},
      {"mnuVizsgNemMertRP", "mnuVizsg", "Nem mért részletpontok...", "", 0, "", "Nem mért részletpontok"},
      {"mnuVizsgKollimacio", "mnuVizsg", "Kollimáció hiba vizsgálata...", "", mfSeparator, "Kol", "Kollimáció hiba vizsgálata"},
      {"mnuVizsgIndexhiba", "mnuVizsg", "Indexhiba vizsgálata...", "", 0, "Ind", "Indexhiba vizsgálata"},
      {"mnuVizsgMjkKonziszt", "mnuVizsg", "Mérési jegyzőkönyv konzisztencia...", "", mfSeparator, "", "Mérési jegyzőkönyv konzisztencia vizsgálat"},

      // Ablak
      {"mnuEszkoztarak", "mnuAblak", "&Eszköztárak", "", mfSubmenu | mfNoToolbar, "", ""},
      {"mnuTbFoablak", "mnuEszkoztarak", "&Főablak", "", mfChecked, "", "A főablak eszköztárai"},
      {"mnuTbGrafika", "mnuEszkoztarak", "&Grafika", "", mfChecked, "", "A grafika ablak eszköztárai"},
      {"mnuTbNaplo", "mnuEszkoztarak", "&Napló", "", mfChecked, "", "A napló ablak eszköztárai"},
      {"mnuTemak", "mnuAblak", "&Témák", "", mfSubmenu | mfNoToolbar, "", ""},
      {"valami1", "mnuAblak", "&Lépcsőzetes elrendezés", "", mfSeparator, "", ""},
      {"Vzszintesmozaikelrendezs1", "mnuAblak", "&Vízszintes mozaik elrendezés", "", 0, "", ""},
      {"Fgglegesmozaikelrendezs1", "mnuAblak", "&Függőleges mozaik elrendezés", "", 0, "", ""},
      {"Ikonokelrendezse1", "mnuAblak", "&Ikonok elrendezése", "", 0, "", ""},
      {"Kvetkezablak1", "mnuAblak", "&Következő ablak", "Ctrl+F6", 0, "", ""},
      {"mnu800x600", "mnuAblak", "800x600", "", mfMaintainer | mfSeparator | mfNoToolbar, "", ""},
      {"mnu1024x768", "mnuAblak", "1024x768", "", mfMaintainer | mfNoToolbar, "", ""},

      // Súgó
      {"mnuSugoTartalom", "mnuSugo", "&Tartalom...", "F1", 0, "", ""},
      {"mnuSugoTippek", "mnuSugo", "Ti&ppek és trükkök...", "Alt+F1", 0, "", ""},
      {"mnuSugoGyik", "mnuSugo", "Gyakran ismételt kérdések...", "", mfNeverShown, "", ""},
      {"mnuSugoUpdate", "mnuSugo", "Frissítés keresése...", "", mfNeverShown | mfDisabled, "", ""},
      {"mnuSugoNevjegy", "mnuSugo", "&Névjegy...", "Ctrl+F1", mfSeparator, "", ""},
  };
  return items;
}

const std::vector<TToolbarDef>& MainToolbars() {
  static const std::vector<TToolbarDef> bars = {
      {"TBMunkater", "Munkaterület", "mnuMunkater", false},
      {"TBTools", "Eszközök", "mnuEszkozok", false},
      {"TBSzamitasok", "Számítások", "mnuSzamitasok", true},
      {"TBKoord", "Koordináták", "mnuKoord", true},
      {"TBMjk", "Mérsési jegyzőkönyv", "mnuJkv", true},
      {"TBVizsgalatok", "Vizsgálatok", "mnuVizsg", true},
  };
  return bars;
}

}  // namespace kv
