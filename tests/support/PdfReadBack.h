// PdfReadBack: what a reader gets back from a PDF, through poppler-utils,
// Ghostscript and zbar-tools: the words of a page with their boxes
// (pdftotext -bbox), and the barcodes in parts of a page printed black and
// white at a printer's resolution (zbarimg), by either rule a printer fills
// its dots by and with the page moved by a part of a dot, as a queue may
// move it.
#pragma once

#include <string>
#include <vector>

namespace qgx::test {

// A box in points from the page's top left corner.
struct PdfBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool Holds(const PdfBox& inner, double slack) const {
    return inner.left >= left - slack && inner.top >= top - slack && inner.right <= right + slack &&
           inner.bottom <= bottom + slack;
  }
  bool HoldsPoint(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct PdfWord {
  PdfBox box;
  std::string text;
};

// The words of page (from 1) of the PDF file, in reading order.
std::vector<PdfWord> PdfWords(const std::string& pdf, int page);

// The PDF file as a queue that centres a page on media a little larger or
// smaller hands it on: every page moved right by dx and down by dy points,
// rewritten by Ghostscript into out. False when Ghostscript fails.
bool ShiftPdf(const std::string& pdf, double dx, double dy, const std::string& out);

// What zbarimg reads ("CODE-128:..." lines) in each of boxes of page (from
// 1) of the PDF file, rendered once in black and white at dpi: one text per
// box, in the order of boxes. work is a file name stem for the pictures.
std::vector<std::string> ScanMono(const std::string& pdf, int page, double dpi, const std::vector<PdfBox>& boxes,
                                  const std::string& work);

// The two rules by which a printer (and a renderer without anti-aliasing)
// blackens a dot.
enum class DotRule {
  Centre,  // a dot whose centre a shape covers: poppler's cairo back end, pdftocairo -mono
  Touch,   // every dot a shape touches: Ghostscript's black-and-white devices
};

// What zbarimg reads in each of boxes on each page of the PDF file,
// rendered in black and white at dpi by rule with every page moved right
// and down by shift dots (0 <= shift < 1): scans[page from 0][box], each as
// ScanMono gives it. work is a file name stem for the pictures.
std::vector<std::vector<std::string>> ScanMonoPages(const std::string& pdf, double dpi, DotRule rule, double shift,
                                                    const std::vector<PdfBox>& boxes, const std::string& work);

}  // namespace qgx::test
