#include "support/PdfReadBack.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>

#include "support/FileText.h"
#include "support/ToolOutput.h"

namespace qgx::test {

std::vector<PdfWord> PdfWords(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  const ToolResult r = RunTool("pdftotext", {"-bbox", "-f", p, "-l", p, pdf, "-"});
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    words.push_back({{std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str()), std::atof(m[3].str().c_str()),
                      std::atof(m[4].str().c_str())},
                     m[5].str()});
  }
  return words;
}

namespace {

// A black-and-white picture as pdftoppm -mono writes it (PBM, P4), of the
// part of the page from left, top (in dots).
struct Bitmap {
  int width = 0, height = 0;
  std::string bits;  // rows of (width + 7) / 8 bytes
  int left = 0, top = 0;
  int RowBytes() const { return (width + 7) / 8; }
  // x and y from the page's corner.
  bool Black(int x, int y) const {
    x -= left, y -= top;
    return x >= 0 && y >= 0 && x < width && y < height &&
           (static_cast<unsigned char>(bits[y * RowBytes() + x / 8]) >> (7 - x % 8) & 1);
  }
};

int Dots(double points, double dpi) { return static_cast<int>(std::floor(points * dpi / 72)); }

// Ghostscript writes a comment line after the magic number; a file that
// does not read gives an empty bitmap.
Bitmap ReadPbm(const std::string& file) {
  const std::string all = ReadFile(file);
  std::istringstream in(all);
  std::string magic;
  Bitmap b;
  in >> magic >> std::ws;
  while (in.peek() == '#') in.ignore(all.size(), '\n');
  in >> b.width >> b.height;
  in.get();
  if (!in || magic != "P4") return {};
  b.bits = all.substr(static_cast<std::size_t>(in.tellg()));
  if (b.bits.size() < static_cast<std::size_t>(b.RowBytes() * b.height)) return {};
  return b;
}

void WritePbm(const Bitmap& page, int left, int top, int width, int height, const std::string& file) {
  Bitmap crop{width, height, std::string(static_cast<std::size_t>((width + 7) / 8 * height), '\0')};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (page.Black(left + x, top + y)) crop.bits[y * crop.RowBytes() + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  WriteFile(file, "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + crop.bits);
}

// A black-and-white PNG (pdftocairo -mono) as a bitmap; empty when it does
// not load.
Bitmap ReadMonoPng(const std::string& file) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> png(
      cairo_image_surface_create_from_png(file.c_str()), &cairo_surface_destroy);
  Bitmap b;
  if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return b;
  const cairo_format_t format = cairo_image_surface_get_format(png.get());
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return b;
  b.width = cairo_image_surface_get_width(png.get());
  b.height = cairo_image_surface_get_height(png.get());
  b.bits.assign(static_cast<std::size_t>(b.RowBytes() * b.height), '\0');
  const unsigned char* data = cairo_image_surface_get_data(png.get());
  const int stride = cairo_image_surface_get_stride(png.get()), rowBytes = b.RowBytes();
  for (int y = 0; y < b.height; ++y) {
    // Rows of 32-bit pixels, as cairo keeps them; green below half is black.
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    char* bits = b.bits.data() + static_cast<std::ptrdiff_t>(y) * rowBytes;
    for (int x = 0; x < b.width; ++x)
      if ((pixels[x] >> 8 & 0xFF) < 128) bits[x >> 3] |= static_cast<char>(0x80 >> (x & 7));
  }
  return b;
}

// What zbarimg reads in each of boxes of each of pages: one run for them
// all, whose XML says which picture each symbol is from.
std::vector<std::vector<std::string>> ScanBoxes(const std::vector<Bitmap>& pages, double dpi,
                                                const std::vector<PdfBox>& boxes, const std::string& work) {
  const auto dots = [dpi](double points) { return Dots(points, dpi); };
  std::vector<std::string> files;
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const PdfBox& b = boxes[i];
      files.push_back(work + "-" + std::to_string(p + 1) + "-" + std::to_string(i) + ".pbm");
      WritePbm(pages[p], dots(b.left), dots(b.top), dots(b.right - b.left), dots(b.bottom - b.top), files.back());
    }
  std::vector<std::string> arguments = {"--xml", "--quiet"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const std::string xml = files.empty() ? std::string() : RunTool("zbarimg", arguments).output;
  static const std::regex symbol(R"re(<symbol type='([^']+)'[^>]*><data><!\[CDATA\[(.*?)\]\]></data>)re");
  std::vector<std::vector<std::string>> scans(pages.size(), std::vector<std::string>(boxes.size()));
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::size_t from = xml.find("<source href='" + files[f] + "'>");
    if (from == std::string::npos) continue;
    const std::size_t to = xml.find("</source>", from);
    const std::string source = xml.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::string& scan = scans[f / boxes.size()][f % boxes.size()];
    for (auto it = std::sregex_iterator(source.begin(), source.end(), symbol); it != std::sregex_iterator(); ++it)
      scan += (*it)[1].str() + ":" + (*it)[2].str() + "\n";
  }
  return scans;
}

int PageCount(const std::string& pdf) {
  static const std::regex pages(R"re(Pages:\s+([0-9]+))re");
  const std::string info = RunTool("pdfinfo", {pdf}).output;
  std::smatch m;
  return std::regex_search(info, m, pages) ? std::atoi(m[1].str().c_str()) : 0;
}

// Every page of pdf filled by the centre rule: poppler's cairo back end,
// which cannot move a page by a part of a pixel, renders the page that
// Ghostscript's PDF writer moved (it keeps the figures to 1/7200 inch).
// Only the part of the pages that holds the boxes is rendered, in whole
// dots: its pictures are written and read much slower than Ghostscript's.
std::vector<Bitmap> RenderByCentre(const std::string& pdf, double dpi, double shift, const std::vector<PdfBox>& boxes,
                                   const std::string& work) {
  PdfBox all = boxes.empty() ? PdfBox{} : boxes.front();
  for (const PdfBox& b : boxes)
    all = {std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
           std::max(all.bottom, b.bottom)};
  const int left = std::max(0, Dots(all.left, dpi)), top = std::max(0, Dots(all.top, dpi));
  const int width = Dots(all.right, dpi) + 2 - left, height = Dots(all.bottom, dpi) + 2 - top;
  std::string source = pdf;
  if (shift != 0) {
    source = work + "-moved.pdf";
    if (!ShiftPdf(pdf, shift * 72 / dpi, shift * 72 / dpi, source)) return {};
  }
  const int count = PageCount(source);
  if (RunTool("pdftocairo",
              {"-png", "-mono", "-r", std::to_string(dpi), "-x", std::to_string(left), "-y", std::to_string(top), "-W",
               std::to_string(width), "-H", std::to_string(height), source, work})
          .exitCode != 0)
    return {};
  // pdftocairo numbers the pages with as many digits as the last one has.
  const std::size_t digits = std::to_string(count).size();
  std::vector<Bitmap> pages;
  for (int p = 1; p <= count; ++p) {
    std::string number = std::to_string(p);
    number.insert(0, digits - number.size(), '0');
    pages.push_back(ReadMonoPng(work + "-" + number + ".png"));
    pages.back().left = left, pages.back().top = top;
  }
  return pages;
}

// Every page of pdf filled by the touch rule: Ghostscript moves the page on
// its device by the page offset.
std::vector<Bitmap> RenderByTouch(const std::string& pdf, double dpi, double shift, const std::string& work) {
  const double points = shift * 72 / dpi;
  const std::string offset =
      "<</PageOffset [" + std::to_string(points) + " " + std::to_string(-points) + "]>> setpagedevice";
  if (RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-r" + std::to_string(dpi), "-o",
                     work + "-%d.pbm", "-c", offset, "-f", pdf})
          .exitCode != 0)
    return {};
  std::vector<Bitmap> pages;
  for (int p = 1, count = PageCount(pdf); p <= count; ++p)
    pages.push_back(ReadPbm(work + "-" + std::to_string(p) + ".pbm"));
  return pages;
}

}  // namespace

bool ShiftPdf(const std::string& pdf, double dx, double dy, const std::string& out) {
  // PostScript's y runs up the page.
  const std::string offset = "<</PageOffset [" + std::to_string(dx) + " " + std::to_string(-dy) + "]>> setpagedevice";
  return RunTool("gs",
                 {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", out, "-c", offset, "-f", pdf})
             .exitCode == 0;
}

std::vector<std::string> ScanMono(const std::string& pdf, int page, double dpi, const std::vector<PdfBox>& boxes,
                                  const std::string& work) {
  const std::string p = std::to_string(page);
  const ToolResult picture =
      RunTool("pdftoppm", {"-r", std::to_string(dpi), "-mono", "-f", p, "-l", p, "-singlefile", pdf, work});
  if (picture.exitCode != 0) return std::vector<std::string>(boxes.size(), picture.output);
  return ScanBoxes({ReadPbm(work + ".pbm")}, dpi, boxes, work).at(0);
}

std::vector<std::vector<std::string>> ScanMonoPages(const std::string& pdf, double dpi, DotRule rule, double shift,
                                                    const std::vector<PdfBox>& boxes, const std::string& work) {
  const std::vector<Bitmap> pages =
      rule == DotRule::Centre ? RenderByCentre(pdf, dpi, shift, boxes, work) : RenderByTouch(pdf, dpi, shift, work);
  return ScanBoxes(pages, dpi, boxes, work);
}

}  // namespace qgx::test
