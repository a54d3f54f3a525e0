// ReportTemplate: the parts of a .fr3 template that our waybills use, as
// plain data. Lengths are in the template's own unit, pixels at 96 per inch
// (paper sizes and margins are millimetres in the file and converted on
// load); positions of views are relative to their band. Colours are the
// file's BGR integers, kNoColor for none.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qgx::report {

inline constexpr std::uint32_t kNoColor = 0x1FFFFFFF;
inline constexpr double kPixelsPerMm = 96.0 / 25.4;
inline constexpr double kPointsPerPixel = 72.0 / 96.0;

// A page's length in whole points, as printer drivers give their media
// (100 mm is 283 points, A4 595 by 842): a queue then takes the page as it
// is instead of centring it on its media and moving every bar by a part of
// a dot.
inline double PagePoints(double pixels) { return std::round(pixels * kPointsPerPixel); }

// A piece of a memo's text: literal text, or a variable written [name].
struct TextPart {
  bool variable = false;
  std::string text;
};

struct Font {
  std::string name = "Noto Sans CJK TC";
  double pixelHeight = 13;  // em height
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::uint32_t color = 0;
};

enum class HAlign { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };

// Frame sides as the file's bits.
enum FrameSide : unsigned { kFrameLeft = 1, kFrameRight = 2, kFrameTop = 4, kFrameBottom = 8 };
struct Frame {
  unsigned sides = 0;
  double width = 1;
  std::uint32_t color = 0;
};

// fkNumeric with a printf-like FormatStr ("%2.2d"); anything else shows the
// value as its text.
struct DisplayFormat {
  bool numeric = false;
  std::string formatStr;
};

enum class ViewKind { Memo, Barcode, Line, Shape, Picture };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse };
enum class BarcodeType { Code128, Code128A, Code128B, Code128C, Code39, Interleaved2of5, Ean13, QrCode };

struct View {
  ViewKind kind = ViewKind::Memo;
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  int rotation = 0;  // degrees counter-clockwise: 0, 90, 180 or 270
  Frame frame;
  std::uint32_t fill = kNoColor;

  // Memo: text with [variables]; barcode: its expression (one part).
  std::vector<TextPart> text;
  Font font;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool wordWrap = true;
  DisplayFormat displayFormat;

  BarcodeType barType = BarcodeType::Code128;
  bool showText = true;

  ShapeKind shape = ShapeKind::Rectangle;
  // Picture: a PNG file beside the template (a name, no folder part).
  std::string pictureFile;
  bool keepAspectRatio = true;
};

enum class BandKind { PageHeader, MasterData, PageFooter };

struct Band {
  BandKind kind = BandKind::MasterData;
  std::string name;
  double height = 0;
  std::string dataSetName;
  bool startNewPage = false;
  std::vector<View> views;
};

// The printer a page is drawn for when its template does not say
// (PrinterResolution, dots per inch): an office printer's.
inline constexpr double kDefaultPrinterResolution = 300;

struct TemplatePage {
  std::string name;
  double paperWidth = 0, paperHeight = 0;
  // Dots per inch of the printer the page is laid out for: barcode modules
  // are whole dots of it (203 for a thermal label printer).
  double printerResolution = kDefaultPrinterResolution;
  double leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
  std::vector<Band> bands;
};

struct ReportTemplate {
  std::vector<TemplatePage> pages;
  // Folder of the template file, where its pictures are.
  std::string folder;
};

// Reads a template file. Raises EReportError when the file cannot be read,
// is not a .fr3 document or holds a view this engine does not draw.
ReportTemplate LoadTemplateFile(const std::string& fileName);
// The same from the document's text; pictures are looked up in folder.
ReportTemplate LoadTemplateText(const std::string& text, const std::string& folder);

}  // namespace qgx::report
