#pragma once

#include <QString>

class QTextDocument;

namespace vimo {

// A small reader of rich text (RTF) into a QTextDocument, for documents such as release notes.
// It keeps paragraphs and line breaks, alignment, bold, italic, underline, strike-out, font
// sizes, text and highlight colours, Windows-1252 characters (\'xx) and Unicode characters
// (\uN, with \ucN replacement characters skipped), and leaves hidden text (\v) out. What it
// does not know it passes over without losing the text around it: pictures, objects, field
// instructions (a field's shown result is kept), font and style tables, and every optional
// destination (\*).
//
// A damaged document shows what could be read: unbalanced braces, an unexpected end and unknown
// words do not stop the reading. Time and memory are in proportion to the text's length, and
// groups nested deeper than kMaxGroupDepth share the formatting of the deepest kept group.
class RtfReader {
public:
    static constexpr int kMaxGroupDepth = 256;

    RtfReader() = delete;

    // True when the text starts (after blanks) with an RTF header "{\rtf".
    static bool isRtf(const QString &text);

    // Replaces the document's content with the text: formatted when it is RTF, as plain text
    // otherwise.
    static void read(const QString &text, QTextDocument &document);
};

}  // namespace vimo
