/*
 * Turns the lines and point symbols of a drawing into KML text and writes it to disk.
 * BuildGrafikaKml walks the objects once, passes each position it outputs through the caller's
 * converter and appends the markup line by line to a Lines buffer. ExportGrafikaKml builds that
 * whole string first and only then hands it to WriteFileAtomic, so a position that cannot be
 * converted throws before the target is touched.
 */
#include "cad/grafika_kml.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

#include "common/atomicfile.h"
#include "common/errors.h"

namespace kv {

using namespace cad;

namespace {

// Text escaped for element content by the XML library.
std::string Escaped(const std::string& text) {
  // A lone text node printed by pugixml comes out with its special characters replaced by
  // entities. Raw format adds no indentation or line break, so the result fits between two tags on
  // one line.
  pugi::xml_document d;
  d.append_child(pugi::node_pcdata).set_value(text.c_str());
  std::ostringstream s;
  d.print(s, "", pugi::format_raw | pugi::format_no_declaration);
  return s.str();
}

std::string Fmt6(const char* fmt, double a, double b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

struct Lines {
  std::string s;
  void operator()(const std::string& line) {
    s += line;
    s += "\r\n";
  }
};

void Style(Lines& L, const char* id, const char* scale, const std::string& href) {
  L(std::string("\t<Style id=\"") + id + "\">");
  L("\t\t<IconStyle>");
  L(std::string("\t\t\t<scale>") + scale + "</scale>");
  L("\t\t\t<Icon>");
  L("\t\t\t\t<href>" + Escaped(href) + "</href>");
  L("\t\t\t</Icon>");
  L("\t\t</IconStyle>");
  L("\t</Style>");
}

}  // namespace

std::string BuildGrafikaKml(const TDrawing& cad, const TKmlEnv& env) {
  auto convert = [&](double y, double x, double& lat, double& lon) {
    // An unset converter counts the same as one that finds no conversion.
    if (!env.ToWgs || !env.ToWgs(y, x, lat, lon))
      throw FormatError("Nincs WGS84 átszámítás a(z) " + Fmt6("%0.3f, %0.3f", y, x) + " pontra");
  };
  Lines L;
  L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  L("<kml xmlns=\"http://www.opengis.net/kml/2.2\">");
  // KML keeps styles and folders inside one document.
  L("<Document>");
  Style(L, "alappont", "1.0", env.IconServer + "/mapfiles/kml/shapes/triangle.png");
  Style(L, "reszletpont", "0.5", env.IconServer + "/mapfiles/kml/shapes/donut.png");
  L("<Folder>");
  for (const TObject& o : cad.Objects()) {
    if (o.Deleted) continue;
    if (o.Kind == TObjKind::Line && o.Points.size() >= 2) {
      double f1, l1, f2, l2;
      // The drawing's x holds the easting and its y the northing, so X goes in as y and Y as x.
      convert(o.Points[0].X, o.Points[0].Y, f1, l1);
      convert(o.Points[1].X, o.Points[1].Y, f2, l2);
      L("<Placemark>");
      L("  <LineString>");
      L("    <coordinates>");
      char buf[160];
      // KML puts longitude before latitude: latitude 47.5 and longitude 19 become
      // "19.000000,47.500000,0".
      std::snprintf(buf, sizeof buf, "        %0.6f,%0.6f,0 %0.6f,%0.6f,0", l1, f1, l2, f2);
      L(buf);
      L("      </coordinates>");
      L("    </LineString>");
      L("</Placemark>");
    } else if (o.Kind == TObjKind::Block) {
      const std::string& name = cad.Block(o.Block).Name;
      if (name != "apt" && name != "rpt") continue;  // rptmer marks sights: nothing of its own
      TKoord p;
      p.Y = o.Origin.X;
      p.X = o.Origin.Y;
      // Nearest may move p onto a listed point, which then supplies both the name and the
      // converted position; without it the symbol's own origin is converted.
      if (env.Nearest) env.Nearest(p, o.Origin.X, o.Origin.Y);
      double f, l;
      convert(p.Y, p.X, f, l);
      L("<Placemark>");
      L("  <name>" + Escaped(p.Psz) + "</name>");
      L(name == "apt" ? "    <styleUrl>#alappont</styleUrl>" : "    <styleUrl>#reszletpont</styleUrl>");
      L("  <Point>");
      L("    <coordinates>");
      L(Fmt6("        %0.6f,%0.6f,0", l, f));
      L("    </coordinates>");
      L("  </Point>");
      L("</Placemark>");
    }
  }
  L("</Folder>");
  L("</Document>");
  L("</kml>");
  // A member of a local is not moved implicitly on return, so the move avoids copying the whole
  // text.
  return std::move(L.s);
}

void ExportGrafikaKml(const std::filesystem::path& file, const TDrawing& cad, const TKmlEnv& env) {
  WriteFileAtomic(file, BuildGrafikaKml(cad, env));
}

}  // namespace kv
