/*
 * Converts between RTF and QTextDocument for a small set of formatting: bold, italic, underline,
 * colour, alignment, simple lists and links. RtfReader walks the bytes once with a stack of
 * groups: Run splits them into braces, control words and characters, Word changes the state, and
 * Char collects text that Flush inserts when the format changes. Paragraph formats are gathered on
 * the side and put on the blocks by Finish, once the text is complete. DocumentToRtf works in two
 * passes, colours first and then text, and leaves out what the reader restores by itself, such as
 * the look of links.
 */
#include "report/rtftext.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/cp1250.h"

namespace kv {

namespace {

// Where the characters of a group go: into the document, nowhere, or into the colour table or a
// field's instruction. ListDef drops its characters too, but its control words set the paragraph's
// list kind.
enum class Dest : uint8_t { Text, Skip, ColorTable, FieldInst, ListDef };

enum ListKind : uint8_t { kNoList = 0, kBullets = 1, kNumbers = 2 };

// Compared as a whole by Char to find where a run of equal formatting ends.
struct CharState {
  bool bold = false, italic = false, underline = false;
  int color = 0;  // index into the colour table; 0 = the text's own colour
  QString href;   // inside a link's result
  bool operator==(const CharState&) const = default;
};

// What a brace saves and restores. An inner group starts as a copy of the outer one, so formatting
// and a skipped destination pass inwards, and changes end with the closing brace.
struct Group {
  CharState ch;
  int uc = 1;  // fallback characters behind a \u escape
  Dest dest = Dest::Text;
  bool star = false;  // "\*": an unknown destination that follows is skipped
};

// Not part of Group: a list kind set inside a \pn group has to outlive that group's closing brace,
// and \pard is what resets it.
struct Para {
  Qt::Alignment align = Qt::AlignLeft;
  ListKind list = kNoList;
};

// Destinations whose content is never text.
bool SkippedDestination(const std::string& w) {
  // "pntext" and "listtext" hold the bullet or number written out for readers without lists; kept
  // as text, it would stand beside the marker of the list that Finish makes.
  static const char* const names[] = {
      "fonttbl",  "stylesheet", "info",       "pict",      "object",     "header",  "headerl",
      "headerr",  "headerf",    "footer",     "footerl",   "footerr",    "footerf", "footnote",
      "pntext",   "listtext",   "listtable",  "listoverridetable",       "revtbl",  "rsidtbl",
      "themedata", "colorschememapping",      "latentstyles", "datastore", "xmlnstbl", "generator",
      "filetbl",  "annotation", "atnid",      "atnauthor", "bkmkstart",  "bkmkend", "xe",
      "tc",       "txe",        "shp",        "shpinst",   "nonshppict", "userprops"};
  for (const char* n : names)
    if (w == n) return true;
  return false;
}

// Serves both field links and addresses found in the text, so the two look alike.
QTextCharFormat LinkFormat(const QString& href) {
  QTextCharFormat f;
  f.setAnchor(true);
  f.setAnchorHref(href);
  f.setFontUnderline(true);
  f.setForeground(QColor(0, 0, 238));
  return f;
}

// The address of a HYPERLINK field's instruction: HYPERLINK "address" (switches ignored).
QString HyperlinkOf(const QString& inst) {
  // The quoted form is tried first, since the bare pattern would also match it and take the quotes
  // or a switch as the address. HYPERLINK \l "part2" gives part2.
  static const QRegularExpression re(QStringLiteral(R"(^\s*HYPERLINK\s+(?:\\\S+\s+)*"([^"]*)\")"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(inst);
  if (m.hasMatch()) return m.captured(1);
  static const QRegularExpression bare(QStringLiteral(R"(^\s*HYPERLINK\s+(\S+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto b = bare.match(inst);
  // An empty result makes \fldrslt keep its content as ordinary text.
  return b.hasMatch() ? b.captured(1) : QString();
}

// Good for one Run: the position, the stack and the collected paragraphs are not reset. The source
// is a view and must live until Run returns.
class RtfReader {
 public:
  RtfReader(std::string_view src, QTextDocument& doc) : src_(src), doc_(doc), cursor_(&doc) {}

  void Run() {
    doc_.clear();
    cursor_ = QTextCursor(&doc_);
    stack_.push_back(Group{});
    stack_.back().dest = Dest::Skip;  // nothing outside the outermost group is text
    while (pos_ < src_.size()) {
      const char c = src_[pos_++];
      if (c == '{') {
        Flush();
        // The copy is what makes formatting inherited. The star is cleared because it concerns the
        // group it was written in.
        Group g = stack_.back();
        g.star = false;
        stack_.push_back(g);
        if (stack_.size() == 2) stack_.back().dest = Dest::Text;  // the document's own group
      } else if (c == '}') {
        Flush();
        // Fallback characters do not reach past the end of their group, so text after the brace is
        // not swallowed.
        skip_ = 0;
        if (stack_.size() > 1) stack_.pop_back();
        // Whatever follows the outermost group is ignored. Input that ends before this brace still
        // gets its last text and paragraph from the lines after the loop.
        if (stack_.size() == 1) break;  // the end of the document
      } else if (c == '\\') {
        Control();
      } else if (c == '\r' || c == '\n') {
        // Line ends of the source carry no meaning.
      } else {
        Char(Cp1250ToUnicode(static_cast<unsigned char>(c)));
      }
    }
    Flush();
    paras_.push_back(para_);
    Finish();
  }

 private:
  Group& Top() { return stack_.back(); }

  void Control() {
    if (pos_ >= src_.size()) return;
    const char c = src_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      switch (c) {
        case '\\': case '{': case '}': Char(char32_t(c)); break;
        case '\'': {
          int v = 0, n = 0;
          // Takes up to two hex digits: \'e1 gives 14 × 16 + 1 = 225, which is á in code page
          // 1250. With fewer than two digits nothing is shown.
          while (n < 2 && pos_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[pos_]))) {
            const char h = src_[pos_++];
            v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++n;
          }
          if (n == 2) Char(Cp1250ToUnicode(static_cast<unsigned char>(v)));
          break;
        }
        case '~': Char(0xA0); break;
        case '_': Char(0x2011); break;
        case '*': Top().star = true; break;
        case '\r': case '\n': Paragraph(); break;  // a backslash before a line end is \par
        default: break;  // \- (optional hyphen), \| and the rest: nothing to show
      }
      return;
    }
    std::string word;
    // Letters past the 32nd are consumed but not stored, so an overlong word cannot spill into the
    // text.
    for (; pos_ < src_.size() && IsLetter(src_[pos_]); ++pos_)
      if (word.size() < 32) word += src_[pos_];
    bool hasParam = false;
    long param = 0;
    bool negative = false;
    if (pos_ < src_.size() && src_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) {
      // Digits after the tenth are consumed without counting, which keeps the value within a
      // 64-bit long.
      if (digits < 10) param = param * 10 + (src_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    hasParam = digits > 0;
    if (negative) param = -param;
    if (pos_ < src_.size() && src_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    Word(word, hasParam, param);
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  void Word(const std::string& w, bool hasParam, long param) {
    Group& g = Top();
    // A toggle is on without a number or with one other than 0: \b and \b1 switch bold on, \b0
    // switches it off.
    const bool on = !hasParam || param != 0;
    if (w == "bin") {  // binary data: never text
      // Handled before the destinations, so it also works in skipped groups, where braces among
      // the binary bytes would otherwise upset the stack. The delimiter is already consumed, so
      // pos_ stands on the first data byte; a length beyond the source stops at its end.
      if (hasParam && param > 0) pos_ = std::min(src_.size(), pos_ + size_t(param));
      return;
    }
    // Destinations. "\*" marks the group's first word only.
    const bool star = g.star;
    g.star = false;
    if (star && w != "pn" && w != "fldinst") {
      g.dest = Dest::Skip;
      return;
    }
    if (SkippedDestination(w)) {
      g.dest = Dest::Skip;
      return;
    }
    if (w == "colortbl") {
      // A destination inside a skipped group stays skipped; the same holds for \pn and \fldinst.
      g.dest = g.dest == Dest::Skip ? Dest::Skip : Dest::ColorTable;
      color_ = Rgb{};
      return;
    }
    if (w == "pn") {
      g.dest = g.dest == Dest::Skip ? Dest::Skip : Dest::ListDef;
      return;
    }
    if (w == "fldinst") {
      fieldInst_.clear();
      g.dest = g.dest == Dest::Skip ? Dest::Skip : Dest::FieldInst;
      return;
    }
    // In a field's instruction formatting words are dropped, so only its characters reach
    // fieldInst_.
    if (g.dest == Dest::Skip || g.dest == Dest::FieldInst) return;
    if (g.dest == Dest::ColorTable) {
      if (w == "red") color_.r = int(param), color_.any = true;
      if (w == "green") color_.g = int(param), color_.any = true;
      if (w == "blue") color_.b = int(param), color_.any = true;
      return;
    }
    if (g.dest == Dest::ListDef) {
      if (w == "pnlvlblt") para_.list = kBullets;
      if (w == "pnlvlbody" || w == "pndec") para_.list = kNumbers;
      return;
    }
    if (skip_ > 0) {  // a control word counts as one fallback character
      --skip_;
      return;
    }
    if (w == "field") {
      fieldInst_.clear();
    } else if (w == "fldrslt") {
      // Relies on the instruction standing before the result, as it does in a field. The address
      // goes into the group's state, so inner groups inherit it and the link ends with the
      // result's brace.
      const QString href = HyperlinkOf(fieldInst_);
      if (!href.isEmpty()) g.ch.href = href;
    } else if (w == "b") {
      g.ch.bold = on;
    } else if (w == "i") {
      g.ch.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "uldash" ||
               w == "ulwave") {
      g.ch.underline = on;
    } else if (w == "ulnone") {
      g.ch.underline = false;
    } else if (w == "cf") {
      g.ch.color = int(param);
    } else if (w == "plain") {
      // Resetting the character format must not cut a link in two, so the address is carried over.
      const QString href = g.ch.href;
      g.ch = CharState{};
      g.ch.href = href;
    } else if (w == "pard") {
      para_ = Para{};
    } else if (w == "ql") {
      para_.align = Qt::AlignLeft;
    } else if (w == "qc") {
      para_.align = Qt::AlignHCenter;
    } else if (w == "qr") {
      para_.align = Qt::AlignRight;
    } else if (w == "qj") {
      para_.align = Qt::AlignJustify;
    } else if (w == "par" || w == "page" || w == "sect") {
      Paragraph();
    } else if (w == "line") {
      // A line separator stays within the block, unlike \par, which starts a new one;
      // AppendRtfText writes it back as \line.
      Char(0x2028);
    } else if (w == "tab") {
      Char('\t');
    } else if (w == "uc") {
      // Kept in the group, so the count returns to its outer value at the closing brace.
      g.uc = hasParam && param >= 0 ? int(std::min(param, 8L)) : 1;
    } else if (w == "u") {
      Char(char32_t(uint16_t(int16_t(param))), true);
      skip_ = g.uc;
    } else if (w == "emdash") {
      Char(0x2014);
    } else if (w == "endash") {
      Char(0x2013);
    } else if (w == "bullet") {
      Char(0x2022);
    } else if (w == "lquote") {
      Char(0x2018);
    } else if (w == "rquote") {
      Char(0x2019);
    } else if (w == "ldblquote") {
      Char(0x201C);
    } else if (w == "rdblquote") {
      Char(0x201D);
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
      Char(' ');
    }
    // Every other word (fonts, sizes, spacing, languages, ...) changes nothing we show.
  }

  // One character of the current destination. A \u escape gives UTF-16 units (surrogates join).
  void Char(char32_t c, bool utf16Unit = false) {
    Group& g = Top();
    if (!utf16Unit && skip_ > 0) {
      --skip_;
      return;
    }
    switch (g.dest) {
      case Dest::Skip:
      case Dest::ListDef:
        return;
      case Dest::FieldInst:
        AppendTo(fieldInst_, c, utf16Unit);
        return;
      case Dest::ColorTable:
        if (c == ';') {
          // A semicolon closes an entry. In "\colortbl ;\red255\green0\blue0;" the first one
          // stores an invalid colour at index 0 and the second stores red at 1, which \cf1 then
          // selects.
          colors_.push_back(color_.any ? QColor(color_.r & 255, color_.g & 255, color_.b & 255) : QColor());
          color_ = Rgb{};
        }
        return;
      case Dest::Text:
        break;
    }
    // The flush has to come before pendingCh_ changes, because Flush formats the waiting text with
    // it.
    if (!(pendingCh_ == g.ch)) Flush();
    pendingCh_ = g.ch;
    AppendTo(pending_, c, utf16Unit);
  }

  static void AppendTo(QString& s, char32_t c, bool utf16Unit) {
    // Surrogate halves are appended as they come; both land in pending_ one after the other and
    // form one character there.
    if (utf16Unit || c <= 0xFFFF)
      s += QChar(char16_t(c));
    else
      s += QString::fromUcs4(&c, 1);
  }

  void Flush() {
    if (pending_.isEmpty()) return;
    QTextCharFormat f;
    if (!pendingCh_.href.isEmpty()) f = LinkFormat(pendingCh_.href);
    if (pendingCh_.bold) f.setFontWeight(QFont::Bold);
    if (pendingCh_.italic) f.setFontItalic(true);
    if (pendingCh_.underline) f.setFontUnderline(true);
    // A link keeps its own colour. An index outside the table, negative ones included, or an entry
    // without a colour leaves the text's default.
    if (pendingCh_.href.isEmpty() && pendingCh_.color > 0 && size_t(pendingCh_.color) < colors_.size() &&
        colors_[size_t(pendingCh_.color)].isValid())
      f.setForeground(colors_[size_t(pendingCh_.color)]);
    cursor_.insertText(pending_, f);
    pending_.clear();
  }

  void Paragraph() {
    // A backslash before a line end comes here without passing through Word, so the destination is
    // tested again.
    if (Top().dest != Dest::Text) return;
    Flush();
    // Stores the format of the paragraph just ended, keeping paras_ in step with the blocks. para_
    // itself stays as it is, since RTF carries a paragraph's format on until \pard.
    paras_.push_back(para_);
    cursor_.insertBlock();
  }

  // Paragraph formats and lists onto the blocks, a last empty paragraph dropped (a word
  // processor ends its last line with \par), and addresses in the text made links.
  void Finish() {
    // A sole paragraph is kept even when empty. Block and entry are removed together so the
    // indexes still match.
    if (paras_.size() > 1 && doc_.lastBlock().text().isEmpty()) {
      QTextCursor c(&doc_);
      c.movePosition(QTextCursor::End);
      c.deletePreviousChar();
      paras_.pop_back();
    }
    QTextList* list = nullptr;
    ListKind listKind = kNoList;
    size_t i = 0;
    for (QTextBlock b = doc_.begin(); b.isValid() && i < paras_.size(); b = b.next(), ++i) {
      const Para& p = paras_[i];
      QTextCursor c(b);
      QTextBlockFormat bf = b.blockFormat();
      bf.setAlignment(p.align);
      c.setBlockFormat(bf);
      // Neighbouring paragraphs of one kind share a list and number on. A plain paragraph ends the
      // list, so numbered ones after it start again at 1.
      if (p.list == kNoList) {
        list = nullptr;
      } else if (list && listKind == p.list) {
        list->add(b);
      } else {
        list = c.createList(p.list == kBullets ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
        listKind = p.list;
      }
    }
    MarkAddresses(doc_);
  }

  static void MarkAddresses(QTextDocument& doc) {
    static const QRegularExpression re(QStringLiteral(R"((?:(?:https?|ftp)://|www\.|mailto:)[^\s<>"]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      // Only formats change below, never characters, so the match positions in this copy stay
      // valid for the whole block.
      const QString text = b.text();
      for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QString addr = m.captured(0);
        while (!addr.isEmpty() && QStringLiteral(".,;:!?)]'").contains(addr.back())) addr.chop(1);
        if (addr.isEmpty()) continue;
        QTextCursor c(&doc);
        // charFormat describes the character before the cursor, hence one step past the start to
        // see the first character of the address.
        c.setPosition(b.position() + int(m.capturedStart(0)) + 1);
        if (c.charFormat().isAnchor()) continue;  // already a link of its own
        c.setPosition(b.position() + int(m.capturedStart(0)));
        c.setPosition(b.position() + int(m.capturedStart(0) + addr.size()), QTextCursor::KeepAnchor);
        const QString href =
            addr.startsWith(QStringLiteral("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + addr : addr;
        // Merging keeps bold and italic, which LinkFormat does not set.
        c.mergeCharFormat(LinkFormat(href));
      }
    }
  }

  struct Rgb {
    int r = 0, g = 0, b = 0;
    // Tells an empty entry from a black one, which has all three parts at 0 as well.
    bool any = false;
  };

  std::string_view src_;
  size_t pos_ = 0;
  QTextDocument& doc_;
  QTextCursor cursor_;
  std::vector<Group> stack_;
  std::vector<QColor> colors_;  // the colour table as read; its first entry is the text's own
  Rgb color_;
  QString fieldInst_;
  // Text not yet in the document, all of it in the format pendingCh_.
  QString pending_;
  CharState pendingCh_;
  Para para_;
  std::vector<Para> paras_;
  int skip_ = 0;
};

void AppendCodeUnit(std::string& out, char16_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%d?", int(int16_t(u)));
  out += buf;
}

// RTF has bold only on or off, so weights from DemiBold up are written as \b and read back as
// Bold.
bool IsBold(const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; }

// A link written out in the text reads back as one: no field is needed for it.
bool SelfLink(const QString& text, const QString& href) {
  return href == text || href == QStringLiteral("http://") + text;
}

}  // namespace

bool LooksLikeRtf(std::string_view data) {
  size_t i = 0;
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  // An empty or too short input gives a shorter piece and so compares unequal.
  return data.substr(i, 5) == "{\\rtf";
}

// Replaces the whole content of doc.
void RtfToDocument(std::string_view rtf, QTextDocument& doc) { RtfReader(rtf, doc).Run(); }

void AppendRtfText(std::string& out, const QString& text) {
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c == '\n' || c == 0x2028) {
      // The space ends the control word and is not text; without it a following letter would
      // become part of the word.
      out += "\\line ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == 0xFFFC || c == '\r') {
      // An embedded object's place holder has nothing to write.
    } else if (c < 0x80) {
      out += char(c);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendCodeUnit(out, c);  // each half of a pair as it stands
    } else {
      const int b = UnicodeToCp1250(c);
      if (b >= 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", b);
        out += hex;
      } else {
        AppendCodeUnit(out, c);
      }
    }
  }
}

std::string DocumentToRtf(const QTextDocument& doc) {
  // The colour table: the text colours other than black, in order of appearance.
  std::vector<QRgb> colors;
  // Adds a colour on first sight. Numbers start at 1 because entry 0 of the table is the empty
  // one, and 0 means that no \cf is written.
  auto colorIndex = [&](const QTextCharFormat& f) {
    if (f.isAnchor() || f.foreground().style() == Qt::NoBrush) return 0;
    const QRgb c = f.foreground().color().rgb();
    if (c == qRgb(0, 0, 0)) return 0;
    for (size_t i = 0; i < colors.size(); ++i)
      if (colors[i] == c) return int(i) + 1;
    colors.push_back(c);
    return int(colors.size());
  };
  // This pass only fills the table, which has to stand before the text; the second pass finds the
  // same numbers again.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid()) colorIndex(it.fragment().charFormat());

  std::string out = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\n";
  if (!colors.empty()) {
    out += "{\\colortbl ;";
    for (QRgb c : colors)
      out += "\\red" + std::to_string(qRed(c)) + "\\green" + std::to_string(qGreen(c)) + "\\blue" +
             std::to_string(qBlue(c)) + ";";
    out += "}\n";
  }
  out += "\\viewkind4\\uc1\n";
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    out += "\\pard";
    if (QTextList* list = b.textList()) {
      const QTextListFormat::Style style = list->format().style();
      const bool numbered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
                            style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
                            style == QTextListFormat::ListUpperRoman;
      // The number is written out for programs that do not know \pn; itemNumber counts from 0.
      // RtfReader skips it and takes the list kind from \pnlvlbody or \pnlvlblt.
      if (numbered)
        out += "{\\pntext\\f0 " + std::to_string(list->itemNumber(b) + 1) +
               ".\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta.}}";
      else
        out += "{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}";
      out += "\\fi-360\\li720";
    }
    const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) out += "\\qc";
    else if (a & Qt::AlignRight) out += "\\qr";
    else if (a & Qt::AlignJustify) out += "\\qj";
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      const QTextCharFormat f = frag.charFormat();
      const QString text = frag.text();
      std::string style;
      if (IsBold(f)) style += "\\b";
      if (f.fontItalic()) style += "\\i";
      if (f.isAnchor()) {
        // A link's underline and colour are the link's own look, given again when it is read.
        if (SelfLink(text, f.anchorHref())) {
          // The space separates the last control word from the text: "\b" directly before "old"
          // would read as one word. Without a style it is left out, as it would then be text
          // itself.
          out += "{" + style + (style.empty() ? "" : " ");
          AppendRtfText(out, text);
          out += "}";
        } else {
          out += "{\\field{\\*\\fldinst HYPERLINK \"";
          AppendRtfText(out, f.anchorHref());
          out += "\"}{\\fldrslt{" + style + (style.empty() ? "" : " ");
          AppendRtfText(out, text);
          out += "}}}";
        }
        continue;
      }
      if (f.fontUnderline()) style += "\\ul";
      if (const int ci = colorIndex(f)) style += "\\cf" + std::to_string(ci);
      // Each fragment has its own group, so its style ends with the brace and needs no switching
      // off.
      out += "{" + style + (style.empty() ? "" : " ");
      AppendRtfText(out, text);
      out += "}";
    }
    // Every paragraph ends with \par, the last one too, as word processors write it.
    out += "\\par\n";
  }
  out += "}\n";
  return out;
}

}  // namespace kv
