// What the poppler tools read from a PDF the program wrote: its page count
// and the text of its pages.
#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace heliodex::test {

// Pages of the PDF at `pdf`, -1 when pdfinfo cannot read it.
int pdf_pages(const QString& pdf);

// The text of pages `first` to `last` (1-based; 0 for the document's own
// first or last page), in reading order or, with `layout`, as laid out; an
// empty text when pdftotext fails.
QString pdf_text(const QString& pdf, int first = 0, int last = 0, bool layout = false);

// A word of a page and its box in points from the page's top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};
// The words of page `page` (1-based) in reading order; none when pdftotext fails.
std::vector<PdfWord> pdf_words(const QString& pdf, int page);

}  // namespace heliodex::test
