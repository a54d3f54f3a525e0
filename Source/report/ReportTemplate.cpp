/*
 * Reads a report template's XML with pugixml into ReportTemplate pages, bands and views.
 * ReadDocument takes each report page. ReadPage converts paper size and margins from millimetres
 * to template pixels and reads the header, master-data and footer bands. ReadBand reads each
 * element child as a view, and ReadView fills the fields for that view's class. Any unknown band,
 * object, barcode type, rotation or resolution raises EReportError, so the whole load fails
 * instead of dropping parts of the layout.
 */
#include "report/ReportTemplate.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "report/ReportError.h"
#include "report/TemplateText.h"

namespace qgx::report {
namespace {

// Only a leading number is needed: "12px" gives 12, while text with no number, including an empty
// value, raises. A missing attribute gives the fallback.
double Number(const pugi::xml_node& node, const char* name, double fallback) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  const char* text = a.value();
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) throw EReportError(std::string("Invalid number in ") + node.name() + "." + name + ": " + text);
  return v;
}

std::uint32_t Color(const pugi::xml_node& node, const char* name, std::uint32_t fallback) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  // Text that is not a number reads as 0, which is black.
  const long long v = std::strtoll(a.value(), nullptr, 10);
  // System colours (clWindow and the like) have the high bit set; none of
  // our templates needs them, so they mean "no colour".
  if (v < 0 || v > 0xFFFFFF) return kNoColor;
  return static_cast<std::uint32_t>(v);
}

bool Flag(const pugi::xml_node& node, const char* name, bool fallback) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  // Only "True" or "1", compared with SameName, count as true. Any other present value, including
  // "False" or an empty one, is false.
  return SameName(a.value(), "True") || SameName(a.value(), "1");
}

void ReadFont(const pugi::xml_node& node, Font& font) {
  if (const pugi::xml_attribute a = node.attribute("Font.Name")) font.name = a.value();
  // Font.Height wins over Font.Size and may be negative, so -16 gives 16 pixels. Font.Size is in
  // points, so 9 gives 9 × 96 / 72 = 12 pixels. With neither attribute, the font keeps the pixel
  // height it already had.
  if (node.attribute("Font.Height")) {
    font.pixelHeight = std::abs(Number(node, "Font.Height", -13));
  } else if (node.attribute("Font.Size")) {
    font.pixelHeight = Number(node, "Font.Size", 10) * 96.0 / 72.0;
  }
  const std::string_view style = node.attribute("Font.Style").value();
  // The file writes the style either as a set ("[fsBold,fsItalic]") or as
  // its bits (1 bold, 2 italic, 4 underline).
  if (!style.empty() && std::isdigit(static_cast<unsigned char>(style.front()))) {
    // For example, "3" sets bold and italic but not underline.
    const int bits = std::atoi(std::string(style).c_str());
    font.bold = bits & 1;
    font.italic = bits & 2;
    font.underline = bits & 4;
  } else {
    // A missing or empty style clears all three flags.
    font.bold = style.find("fsBold") != std::string_view::npos;
    font.italic = style.find("fsItalic") != std::string_view::npos;
    font.underline = style.find("fsUnderline") != std::string_view::npos;
  }
  font.color = Color(node, "Font.Color", 0);
}

void ReadFrame(const pugi::xml_node& node, Frame& frame) {
  const std::string_view typ = node.attribute("Frame.Typ").value();
  if (!typ.empty() && std::isdigit(static_cast<unsigned char>(typ.front()))) {
    // Only the low four bits are kept, so "17" gives 1. A missing attribute gives no sides.
    frame.sides = static_cast<unsigned>(std::atoi(std::string(typ).c_str())) & 15u;
  } else {
    frame.sides = 0;
    if (typ.find("ftLeft") != std::string_view::npos) frame.sides |= kFrameLeft;
    if (typ.find("ftRight") != std::string_view::npos) frame.sides |= kFrameRight;
    if (typ.find("ftTop") != std::string_view::npos) frame.sides |= kFrameTop;
    if (typ.find("ftBottom") != std::string_view::npos) frame.sides |= kFrameBottom;
  }
  frame.width = Number(node, "Frame.Width", 1);
  frame.color = Color(node, "Frame.Color", 0);
}

int Rotation(const pugi::xml_node& node) {
  // The angle is truncated to a whole degree and brought into 0 to 359. For example, -90 gives 270
  // and 450 gives 90, while 45 raises.
  const int r = static_cast<int>(Number(node, "Rotation", 0));
  const int normal = ((r % 360) + 360) % 360;
  if (normal % 90 != 0) throw EReportError(std::string("Unsupported rotation of ") + node.attribute("Name").value());
  return normal;
}

HAlign ReadHAlign(std::string_view v) {
  if (v == "haCenter") return HAlign::Center;
  if (v == "haRight") return HAlign::Right;
  if (v == "haBlock") return HAlign::Block;
  return HAlign::Left;
}

VAlign ReadVAlign(std::string_view v) {
  if (v == "vaCenter") return VAlign::Center;
  if (v == "vaBottom") return VAlign::Bottom;
  return VAlign::Top;
}

BarcodeType ReadBarType(const pugi::xml_node& node) {
  const std::string_view v = node.attribute("BarType").value();
  struct Entry {
    std::string_view name;
    BarcodeType type;
  };
  static constexpr Entry kTypes[] = {
      {"bcCode128", BarcodeType::Code128},   {"bcCode128A", BarcodeType::Code128A},
      {"bcCode128B", BarcodeType::Code128B}, {"bcCode128C", BarcodeType::Code128C},
      {"bcCode39", BarcodeType::Code39},     {"bcCode2_5interleaved", BarcodeType::Interleaved2of5},
      {"bcCodeEAN13", BarcodeType::Ean13},   {"bcCodeQR", BarcodeType::QrCode},
  };
  // A barcode with no BarType is Code128. Other names must match a table entry exactly.
  if (v.empty()) return BarcodeType::Code128;
  for (const Entry& e : kTypes)
    if (e.name == v) return e.type;
  throw EReportError("Unsupported barcode type " + std::string(v) + " of " + node.attribute("Name").value());
}

void ReadBox(const pugi::xml_node& node, View& view) {
  view.name = node.attribute("Name").value();
  view.left = Number(node, "Left", 0);
  view.top = Number(node, "Top", 0);
  view.width = Number(node, "Width", 0);
  view.height = Number(node, "Height", 0);
}

View ReadView(const pugi::xml_node& node) {
  const std::string_view cls = node.name();
  View view;
  ReadBox(node, view);
  ReadFrame(node, view.frame);
  // Color wins over Fill.BackColor. When neither is present, the view has no fill.
  view.fill = Color(node, "Color", Color(node, "Fill.BackColor", kNoColor));
  if (cls == "TfrxMemoView") {
    view.kind = ViewKind::Memo;
    view.text = ParseMemoText(node.attribute("Text").value());
    ReadFont(node, view.font);
    view.hAlign = ReadHAlign(node.attribute("HAlign").value());
    view.vAlign = ReadVAlign(node.attribute("VAlign").value());
    view.wordWrap = Flag(node, "WordWrap", true);
    view.rotation = Rotation(node);
    const std::string_view kind = node.attribute("DisplayFormat.Kind").value();
    view.displayFormat.numeric = kind == "fkNumeric";
    view.displayFormat.formatStr = node.attribute("DisplayFormat.FormatStr").value();
  } else if (cls == "TfrxBarCodeView") {
    view.kind = ViewKind::Barcode;
    view.barType = ReadBarType(node);
    view.showText = Flag(node, "ShowText", true);
    view.rotation = Rotation(node);
    ReadFont(node, view.font);
    const std::string_view expression = node.attribute("Expression").value();
    // A non-empty Expression is used instead of Text.
    view.text = expression.empty() ? ParseMemoText(node.attribute("Text").value()) : ParseExpression(expression);
  } else if (cls == "TfrxLineView") {
    // Lines use only the box, frame and fill read above.
    view.kind = ViewKind::Line;
  } else if (cls == "TfrxShapeView") {
    view.kind = ViewKind::Shape;
    const std::string_view shape = node.attribute("Shape").value();
    view.shape = shape == "skEllipse"          ? ShapeKind::Ellipse
                 : shape == "skRoundRectangle" ? ShapeKind::RoundRectangle
                                               : ShapeKind::Rectangle;
  } else if (cls == "TfrxPictureView") {
    view.kind = ViewKind::Picture;
    view.pictureFile = node.attribute("FileLink").value();
    // The file is looked up in the report's pictureFolder, so only a plain file name is accepted.
    if (!IsPlainFileName(view.pictureFile))
      throw EReportError("Picture " + view.name + " must name a file beside the template");
    view.keepAspectRatio = Flag(node, "KeepAspectRatio", true);
  } else {
    // Every element child of a band must be a known object. One unknown object fails the whole
    // template.
    throw EReportError("Unsupported object " + std::string(cls) + " " + view.name);
  }
  return view;
}

Band ReadBand(const pugi::xml_node& node, BandKind kind) {
  Band band;
  band.kind = kind;
  band.name = node.attribute("Name").value();
  band.height = Number(node, "Height", 0);
  band.dataSetName = node.attribute("DataSetName").value();
  band.startNewPage = Flag(node, "StartNewPage", false);
  // Text and comment nodes are skipped. Views keep the order of the file.
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_element) band.views.push_back(ReadView(child));
  return band;
}

TemplatePage ReadPage(const pugi::xml_node& node) {
  TemplatePage page;
  page.name = node.attribute("Name").value();
  double w = Number(node, "PaperWidth", 210);
  double h = Number(node, "PaperHeight", 297);
  // The sizes are swapped only when the width is the smaller one, so a landscape page already
  // written as 150 by 100 stays as it is, while 100 by 150 becomes 150 by 100.
  if (std::string_view(node.attribute("Orientation").value()) == "poLandscape" && w < h) std::swap(w, h);
  page.paperWidth = w * kPixelsPerMm;
  page.paperHeight = h * kPixelsPerMm;
  page.printerResolution = Number(node, "PrinterResolution", kDefaultPrinterResolution);
  // The check is negated so that a value such as "nan", which fails both comparisons, raises too.
  // The range is 72 to 2400 inclusive.
  if (!(page.printerResolution >= 72 && page.printerResolution <= 2400))
    throw EReportError("Unsupported printer resolution of page " + page.name);
  page.leftMargin = Number(node, "LeftMargin", 10) * kPixelsPerMm;
  page.topMargin = Number(node, "TopMargin", 10) * kPixelsPerMm;
  page.rightMargin = Number(node, "RightMargin", 10) * kPixelsPerMm;
  page.bottomMargin = Number(node, "BottomMargin", 10) * kPixelsPerMm;
  // Bands keep the order of the file. Non-element nodes are skipped, and any other element raises.
  for (const pugi::xml_node& child : node.children()) {
    const std::string_view cls = child.name();
    if (cls == "TfrxPageHeader")
      page.bands.push_back(ReadBand(child, BandKind::PageHeader));
    else if (cls == "TfrxMasterData")
      page.bands.push_back(ReadBand(child, BandKind::MasterData));
    else if (cls == "TfrxPageFooter")
      page.bands.push_back(ReadBand(child, BandKind::PageFooter));
    else if (child.type() == pugi::node_element)
      throw EReportError("Unsupported band " + std::string(cls) + " " + child.attribute("Name").value());
  }
  return page;
}

ReportTemplate ReadDocument(const pugi::xml_document& doc, const std::string& what) {
  const pugi::xml_node root = doc.child("TfrxReport");
  if (!root) throw EReportError(what + " is not a report template");
  ReportTemplate report;
  // Only TfrxReportPage children are read. Other children of the root are ignored.
  for (const pugi::xml_node& child : root.children("TfrxReportPage")) report.pages.push_back(ReadPage(child));
  if (report.pages.empty()) throw EReportError(what + " has no page");
  return report;
}

}  // namespace

ReportTemplate LoadTemplateFile(const std::string& fileName) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(fileName.c_str());
  if (!parsed) throw EReportError("Cannot load template " + fileName + ": " + parsed.description());
  ReportTemplate report = ReadDocument(doc, fileName);
  // Pictures are looked up in the template file's own folder.
  report.folder = std::filesystem::path(fileName).parent_path().string();
  return report;
}

ReportTemplate LoadTemplateText(const std::string& text, const std::string& folder) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) throw EReportError(std::string("Cannot load template: ") + parsed.description());
  ReportTemplate report = ReadDocument(doc, "The template");
  // Text has no location of its own, so the caller's folder is used for pictures.
  report.folder = folder;
  return report;
}

}  // namespace qgx::report
