// A small RTF reader and writer over QTextDocument, for short formatted texts such as the tips:
// groups, control words and symbols, the \'xx escapes of code page 1250 and \u escapes; bold,
// italic, underline, text colour, paragraphs with their alignment, bulleted and numbered
// paragraphs, and links. Every other control word and destination (font and style tables,
// pictures, document info...) is skipped; nothing of the RTF source ever lands in the text.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class QTextDocument;

namespace kv {

// True when the bytes are an RTF document ("{\rtf" after optional blanks).
bool LooksLikeRtf(std::string_view data);

// Replaces the content of doc with the RTF text. Addresses written out in the text
// (http://, https://, ftp://, www., mailto:) become links, as do HYPERLINK fields.
void RtfToDocument(std::string_view rtf, QTextDocument& doc);

// The document as RTF in code page 1250 (\u escapes for what the code page does not hold).
std::string DocumentToRtf(const QTextDocument& doc);

// Appends text to an RTF body: \, { and } escaped, '\n' and U+2028 as \line, a tab as \tab,
// letters beyond ASCII as \'xx of code page 1250 or \uN?.
void AppendRtfText(std::string& out, const QString& text);

}  // namespace kv
