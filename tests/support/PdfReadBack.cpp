#include "support/PdfReadBack.h"

#include <cmath>
#include <cstdlib>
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

// A black-and-white picture as pdftoppm -mono writes it (PBM, P4).
struct Bitmap {
  int width = 0, height = 0;
  std::string bits;  // rows of (width + 7) / 8 bytes
  int RowBytes() const { return (width + 7) / 8; }
  bool Black(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           (static_cast<unsigned char>(bits[y * RowBytes() + x / 8]) >> (7 - x % 8) & 1);
  }
};

Bitmap ReadPbm(const std::string& file) {
  const std::string all = ReadFile(file);
  std::istringstream in(all);
  std::string magic;
  Bitmap b;
  in >> magic >> b.width >> b.height;
  in.get();
  b.bits = all.substr(static_cast<std::size_t>(in.tellg()));
  return b;
}

void WritePbm(const Bitmap& page, int left, int top, int width, int height, const std::string& file) {
  Bitmap crop{width, height, std::string(static_cast<std::size_t>((width + 7) / 8 * height), '\0')};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (page.Black(left + x, top + y)) crop.bits[y * crop.RowBytes() + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  WriteFile(file, "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + crop.bits);
}

}  // namespace

bool ShiftPdf(const std::string& pdf, double dx, double dy, const std::string& out) {
  // PostScript's y runs up the page.
  const std::string offset = "<</PageOffset [" + std::to_string(dx) + " " + std::to_string(-dy) + "]>> setpagedevice";
  return RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", out, "-c", offset, "-f",
                        pdf})
             .exitCode == 0;
}

std::vector<std::string> ScanMono(const std::string& pdf, int page, double dpi, const std::vector<PdfBox>& boxes,
                                  const std::string& work) {
  const std::string p = std::to_string(page);
  const ToolResult picture =
      RunTool("pdftoppm", {"-r", std::to_string(dpi), "-mono", "-f", p, "-l", p, "-singlefile", pdf, work});
  if (picture.exitCode != 0) return std::vector<std::string>(boxes.size(), picture.output);
  const Bitmap whole = ReadPbm(work + ".pbm");
  const auto dots = [dpi](double points) { return static_cast<int>(std::floor(points * dpi / 72)); };
  std::vector<std::string> files;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const PdfBox& b = boxes[i];
    files.push_back(work + "-" + std::to_string(i) + ".pbm");
    WritePbm(whole, dots(b.left), dots(b.top), dots(b.right - b.left), dots(b.bottom - b.top), files.back());
  }
  // One run for every box; its XML says which picture each symbol is from.
  std::vector<std::string> arguments = {"--xml", "--quiet"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const std::string xml = RunTool("zbarimg", arguments).output;
  static const std::regex symbol(R"re(<symbol type='([^']+)'[^>]*><data><!\[CDATA\[(.*?)\]\]></data>)re");
  std::vector<std::string> scans(boxes.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t from = xml.find("<source href='" + files[i] + "'>");
    if (from == std::string::npos) continue;
    const std::size_t to = xml.find("</source>", from);
    const std::string source = xml.substr(from, to == std::string::npos ? std::string::npos : to - from);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), symbol); it != std::sregex_iterator(); ++it)
      scans[i] += (*it)[1].str() + ":" + (*it)[2].str() + "\n";
  }
  return scans;
}

}  // namespace qgx::test
