// PageRenderer: draws prepared pages with cairo and pango, as one PDF
// document or as a picture of one page. Text is shaped by pango with the
// template's font first and Noto Sans CJK TC behind it, so Traditional
// Chinese always finds its glyphs; barcodes are vector bars.
// Each call uses only its own objects; calls on different threads do not meet.
#pragma once

#include <string>

#include "report/PreparedReport.h"

namespace qgx::report {

// The pages as a PDF document, one PDF page per prepared page, each of its
// size rounded to whole points; bars are drawn half a dot narrower on
// either side, for a printer that blackens every dot they touch. Raises
// EReportError when cairo fails.
std::string RenderPdf(const PreparedReport& report);
// One page as a PNG file at dpi dots per inch, on white. Raises
// EReportError when the index is outside the report or the file cannot be
// written.
void RenderPng(const PreparedReport& report, int pageIndex, double dpi, const std::string& fileName);

}  // namespace qgx::report
