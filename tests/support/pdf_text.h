// What the poppler tools read from a PDF the program wrote: its page count
// and the text of its pages.
#pragma once

#include <QString>

namespace heliodex::test {

// Pages of the PDF at `pdf`, -1 when pdfinfo cannot read it.
int pdf_pages(const QString& pdf);

// The text of pages `first` to `last` (1-based; 0 for the document's own
// first or last page), in reading order or, with `layout`, as laid out; an
// empty text when pdftotext fails.
QString pdf_text(const QString& pdf, int first = 0, int last = 0, bool layout = false);

}  // namespace heliodex::test
