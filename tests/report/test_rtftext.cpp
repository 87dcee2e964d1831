// The RTF subset of the tips: read into a rich-text document and written back, in the forms a
// word processor writes, with everything outside the subset skipped.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <string>
#include <vector>

#include "report/rtftext.h"

using namespace kv;

namespace {

// One run of the document: its text and the look that the subset keeps.
struct TextRun {
  // Not explicit, so the tables below can write a plain run as a braced string alone and add only
  // the attributes that differ from plain text.
  TextRun(QString t, bool b = false, bool i = false, bool u = false, QRgb c = 0, QString h = {})
      : text(std::move(t)), bold(b), italic(i), underline(u), color(c), href(std::move(h)) {}
  QString text;
  bool bold = false, italic = false, underline = false;
  // qRgb sets the alpha bits, so even an explicit black is not 0 and stays distinct from "no
  // colour set".
  QRgb color = 0;  // 0 = the text's own colour
  QString href;
  // Compares the text along with the look. Runs relies on this to tell whether two neighbours can
  // be joined.
  bool operator==(const TextRun&) const = default;
};

// Lets GoogleTest print readable runs when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TextRun& r) {
  return os << '"' << r.text.toStdString() << '"' << (r.bold ? " b" : "") << (r.italic ? " i" : "")
            << (r.underline ? " ul" : "") << (r.color ? " colour" : "") << (r.href.isEmpty() ? "" : " -> ")
            << r.href.toStdString();
}

// The runs of the whole document, paragraphs separated by a "¶" run; neighbours of one look join.
std::vector<TextRun> Runs(const QTextDocument& doc) {
  std::vector<TextRun> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    // The mark goes before each block but the first, so an empty paragraph shows as two marks in a
    // row.
    if (b != doc.begin()) out.push_back({QStringLiteral("¶")});
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      // The underline of a link is left out here and its colour in the next step. A link is
      // therefore compared by text, weight, slant and address, whatever decoration it was given.
      TextRun r{it.fragment().text(), f.fontWeight() >= QFont::DemiBold, f.fontItalic(),
            f.fontUnderline() && !f.isAnchor(), 0, f.isAnchor() ? f.anchorHref() : QString()};
      if (!f.isAnchor() && f.foreground().style() != Qt::NoBrush) r.color = f.foreground().color().rgb();
      // Takes over the text of the previous run, so that the comparison is decided by the look
      // alone. Qt may split evenly formatted text into several fragments, and joining them makes
      // the result independent of those splits.
      TextRun probe = r;
      if (!out.empty()) {
        probe.text = out.back().text;
        // A paragraph mark has the look of plain text, so without this exception the plain text
        // after it would be glued to the mark.
        if (probe == out.back() && out.back().text != QStringLiteral("¶")) {
          out.back().text += r.text;
          continue;
        }
      }
      out.push_back(r);
    }
  }
  return out;
}

QTextDocument* Read(const std::string& rtf) {
  // One document shared by all calls: the pointer stays valid, but the next Read replaces what it
  // shows. A caller that needs two documents at once must bring its own for the second.
  static QTextDocument doc;
  RtfToDocument(rtf, doc);
  return &doc;
}

// The text as it stands (a no-break space stays one).
QString Plain(const std::string& rtf) { return Read(rtf)->toRawText(); }

std::string Rtf(const std::string& body) {
  return "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Arial;}}\\viewkind4\\uc1\\pard " + body +
         "\\par\n}";
}

QRgb Red() { return qRgb(255, 0, 0); }

}  // namespace

// Each control of the subset, made in a document, written and read back.
TEST(RtfText, EveryControlOfTheSubsetSurvivesARoundTrip) {
  struct Case {
    const char* what;
    // The runs are input for building the document. The expected value is read from that document
    // with Runs, so both sides go through the same joining.
    std::vector<TextRun> runs;  // one paragraph each "¶"
  };
  auto bold = [](const char* t) { return TextRun{QString::fromUtf8(t), true}; };
  const Case cases[] = {
      {"bold", {{QStringLiteral("a ")}, bold("félkövér"), {QStringLiteral(" szó")}}},
      {"italic and underline",
       {TextRun{QStringLiteral("dőlt"), false, true}, TextRun{QStringLiteral(" és "), false, false},
        TextRun{QStringLiteral("aláhúzott"), false, false, true}}},
      {"all three and a colour", {TextRun{QStringLiteral("Árvíztűrő tükörfúrógép"), true, true, true, Red()}}},
      {"paragraphs and an empty one",
       {{QStringLiteral("első")}, {QStringLiteral("¶")}, {QStringLiteral("¶")}, {QStringLiteral("harmadik")}}},
      {"line break and tab", {{QStringLiteral("sor\u2028új sor\tfül")}}},
      {"braces and backslash", {{QStringLiteral("{C:\\Kovandor\\} }")}}},
      {"beyond the code page", {{QStringLiteral("Ω € ő 😀")}}},
      {"a link of its own text", {{QStringLiteral("lásd: ")}, TextRun{QStringLiteral("honlap"), false, false, false, 0,
                                                                   QStringLiteral("http://pelda.hu/kovandor")}}},
      {"a bold link", {TextRun{QStringLiteral("http://pelda.hu"), true, false, false, 0, QStringLiteral("http://pelda.hu")}}},
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    QTextCursor cur(&doc);
    for (const TextRun& r : c.runs) {
      if (r.text == QStringLiteral("¶")) {
        cur.insertBlock();
        continue;
      }
      QTextCharFormat f;
      // The weight is set only for bold runs; otherwise it stays at the default, which Runs reads
      // as not bold.
      if (r.bold) f.setFontWeight(QFont::Bold);
      f.setFontItalic(r.italic);
      f.setFontUnderline(r.underline);
      if (r.color) f.setForeground(QColor::fromRgb(r.color));
      if (!r.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(r.href);
      }
      cur.insertText(r.text, f);
    }
    const std::string rtf = DocumentToRtf(doc);
    EXPECT_TRUE(LooksLikeRtf(rtf)) << c.what;
    // Code page 1250 letters as \'xx, nothing above 0x7f left raw.
    for (unsigned char ch : rtf) ASSERT_LT(ch, 0x80) << c.what;
    EXPECT_EQ(Runs(*Read(rtf)), Runs(doc)) << c.what << "\n" << rtf;
  }
  // Lists and alignment.
  QTextDocument doc;
  QTextCursor cur(&doc);
  cur.insertText(QStringLiteral("pontok:"));
  cur.insertBlock();
  cur.createList(QTextListFormat::ListDisc);
  cur.insertText(QStringLiteral("egy"));
  // A new block takes over the format of the one before, so "kettő" joins the list without a
  // further createList.
  cur.insertBlock();
  cur.insertText(QStringLiteral("kettő"));
  cur.insertBlock();
  // For the same reason the list has to be left explicitly: an empty block format takes the
  // paragraph out of it.
  cur.setBlockFormat(QTextBlockFormat());
  cur.insertText(QStringLiteral("középen"));
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cur.setBlockFormat(centred);
  cur.insertBlock();
  // Drops the centring inherited from the paragraph before, so the numbered list starts from a
  // plain block.
  cur.setBlockFormat(QTextBlockFormat());
  cur.createList(QTextListFormat::ListDecimal);
  cur.insertText(QStringLiteral("első lépés"));
  const std::string rtf = DocumentToRtf(doc);
  const QTextDocument* back = Read(rtf);
  // Stops here if the count is wrong, because the checks below fetch blocks by number up to 4.
  ASSERT_EQ(back->blockCount(), 5) << rtf;
  auto block = [&](int i) { return back->findBlockByNumber(i); };
  EXPECT_EQ(block(0).textList(), nullptr);
  ASSERT_NE(block(1).textList(), nullptr);
  // The same list object, not merely the same style: two bullet paragraphs must come back as one
  // list.
  EXPECT_EQ(block(1).textList(), block(2).textList());
  EXPECT_EQ(block(1).textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(block(2).text(), QStringLiteral("kettő"));
  EXPECT_EQ(block(3).textList(), nullptr);
  // The mask keeps only the horizontal bits, so a vertical flag in the alignment cannot spoil the
  // comparison.
  EXPECT_EQ(block(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  ASSERT_NE(block(4).textList(), nullptr);
  EXPECT_EQ(block(4).textList()->format().style(), QTextListFormat::ListDecimal);
}

// A tip as a word processor saves it: font and colour tables, a generator, \pard and \par, \b0,
// nested groups, bullets, a HYPERLINK field, line ends in the middle of words, \u with its
// fallback, upper-case hex digits and a tab for a blank.
TEST(RtfText, TheWordProcessorFormReadsAsItShows) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1250\\deff0\\nouicompat\\deflang1038{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset238 "
      "Calibri;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang14 a {\\b f\\'e9lk\\'f6v\\'e9r} sz\\'F3, \\b ez is\\b0  de ez "
      "nem,\tpedig \\cf1 piros\\cf0 , {\\i d\\'f5lt {\\b \\'e9s f\\'e9lk\\'f6v\\'e9r}} v\\'e9ge; kil\\'e9p\r\n"
      "\\'e9skor \\u337?\\u8364?\\par\r\n"
      "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720\\sa200\\sl276"
      "\\slmult1 els\\'f5\\par\r\n"
      "{\\pntext\\f1\\'B7\\tab}m\\'e1sodik\\par\r\n"
      "\\pard\\qc l\\'e1sd: {\\field{\\*\\fldinst{HYPERLINK \"http://pelda.hu/tipp\" }}{\\fldrslt{\\ul\\cf2 "
      "honlap}}}\\f0\\fs22  vagy www.pelda.hu.\\par\r\n"
      "}\r\n ";
  const QTextDocument* doc = Read(rtf);
  // The document has four \par; the last is followed only by the closing brace and must not add a
  // fifth, empty block.
  ASSERT_EQ(doc->blockCount(), 4) << doc->toPlainText().toStdString();
  EXPECT_EQ(doc->findBlockByNumber(0).text(),
            QStringLiteral("a félkövér szó, ez is de ez nem,\tpedig piros, dőlt és félkövér vége; kilépéskor ő€"));
  const std::vector<TextRun> runs = Runs(*doc);
  const std::vector<TextRun> want = {
      {QStringLiteral("a ")},
      {QStringLiteral("félkövér"), true},
      {QStringLiteral(" szó, ")},
      {QStringLiteral("ez is"), true},
      {QStringLiteral(" de ez nem,\tpedig ")},
      {QStringLiteral("piros"), false, false, false, Red()},
      {QStringLiteral(", ")},
      {QStringLiteral("dőlt "), false, true},
      {QStringLiteral("és félkövér"), true, true},
      {QStringLiteral(" vége; kilépéskor ő€")},
      {QStringLiteral("¶")},
      {QStringLiteral("első")},
      {QStringLiteral("¶")},
      {QStringLiteral("második")},
      {QStringLiteral("¶")},
      {QStringLiteral("lásd: ")},
      {QStringLiteral("honlap"), false, false, false, 0, QStringLiteral("http://pelda.hu/tipp")},
      {QStringLiteral(" vagy ")},
      {QStringLiteral("www.pelda.hu"), false, false, false, 0, QStringLiteral("http://www.pelda.hu")},
      {QStringLiteral(".")},
  };
  EXPECT_EQ(runs, want);
  ASSERT_NE(doc->findBlockByNumber(1).textList(), nullptr);
  EXPECT_EQ(doc->findBlockByNumber(1).textList(), doc->findBlockByNumber(2).textList());
  EXPECT_EQ(doc->findBlockByNumber(1).textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(doc->findBlockByNumber(3).textList(), nullptr);  // \pard ends the list
  EXPECT_EQ(doc->findBlockByNumber(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

  // Written back and read again it is the same text and look.
  QTextDocument copy;
  RtfToDocument(DocumentToRtf(*doc), copy);
  EXPECT_EQ(Runs(copy), want);
}

// What lies outside the subset is skipped, never shown; damaged input ends without a crash.
TEST(RtfText, UnknownControlsAndDestinationsAreSkipped) {
  const struct {
    const char* what;
    std::string rtf;
    const char* shown;
  } cases[] = {
      {"unknown words", Rtf("\\foo123 egy \\barbaz-7 kett\\'f5"), "egy kettő"},
      {"unknown starred destination", Rtf("a{\\*\\ismeretlen rejtett {\\b sz\\'f6veg}}b"), "ab"},
      {"document info", Rtf("{\\info{\\title C\\'edm}{\\author Valaki}}l\\'e1tszik"), "látszik"},
      {"a picture", Rtf("k\\'e9p: {\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}."), "kép: ."},
      {"a stylesheet", Rtf("{\\stylesheet{\\s0 Normal;}}x"), "x"},
      {"binary data", Rtf("a{\\*\\blob\\bin3 {}\\}b"), "ab"},
      {"two fallback characters", Rtf("\\uc2\\u8364 EU \\uc1 ok"), "€ ok"},
      {"a negative \\u", Rtf("\\u-3913?"), "\xef\x82\xb7"},
      {"control symbols", Rtf("a\\~b\\-c\\_d\\{\\}"), "a\xc2\xa0" "bc\xe2\x80\x91" "d{}"},
      {"a long unknown word", Rtf("\\" + std::string(100, 'x') + " a"), "a"},
      {"cut short", "{\\rtf1\\ansi abc \\b de", "abc de"},
      {"an escape cut short", "{\\rtf1 ab\\'4", "ab"},
      {"a stray closing brace", "{\\rtf1 ab}}cd", "ab"},
      {"nothing", "", ""},
  };
  // EXPECT rather than ASSERT, so one failing case does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(Plain(c.rtf), QString::fromUtf8(c.shown)) << c.what;
  EXPECT_FALSE(LooksLikeRtf("<p>nem rtf</p>"));
  // Blanks and line ends before the opening brace are allowed, while other markup is not taken for
  // RTF.
  EXPECT_TRUE(LooksLikeRtf("\r\n {\\rtf1}"));
}
