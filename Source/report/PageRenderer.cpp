#include "report/PageRenderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "report/BarcodeBars.h"
#include "report/ReportError.h"

namespace qgx::report {
namespace {

// A memo keeps its text this far inside its box, as the template designer does.
constexpr double kGapX = 2;
constexpr double kGapY = 1;
constexpr const char* kCjkFamily = "Noto Sans CJK TC";
// A line of one-line box shrinks to no less than this part of its width
// before it is shortened with an ellipsis.
constexpr double kMinShrink = 0.5;
// Rounding of pango's units: a line this much taller than its room fits.
constexpr double kFitSlack = 0.01;
// How far each edge of a bar is drawn inside its dots, in dots. One
// printer blackens every dot a bar touches, another only the dots whose
// centre it covers, and a queue may move the page by any part of a dot. An
// edge on a dot's border or centre falls to either side by the last digit
// of its figure, so that bars of one symbol come out a dot wider or
// narrower than each other. An eighth of a dot inside keeps every edge of
// the page (and of the page moved by a quarter, a half or three quarters
// of a dot) an eighth away from both: every bar of a symbol then rounds the
// same way, by at most the one dot that a reader allows for as ink spread.
// A picture of the page is those dots themselves, so there the bars are
// drawn whole.
constexpr double kPrintBarInset = 0.125;
constexpr double kPictureBarInset = 0;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Layout = std::unique_ptr<PangoLayout, GObjectDeleter>;
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

void SetColor(cairo_t* cr, std::uint32_t bgr) {
  cairo_set_source_rgb(cr, (bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0, ((bgr >> 16) & 0xFF) / 255.0);
}

// Everything one page needs beyond its views: the text layout and the
// pictures, loaded once per rendering.
class PagePainter {
 public:
  // barInset: how far each edge of a bar is drawn inside its dots, in dots.
  PagePainter(cairo_t* cr, const std::string& pictureFolder, double barInset)
      : FCr(cr), FPictureFolder(pictureFolder), FLayout(pango_cairo_create_layout(cr)), FBarInset(barInset) {
    // Unhinted metrics: the same text takes the same room in the PDF and
    // in a picture of any resolution.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(FLayout.get()), options);
    cairo_font_options_destroy(options);
    // Glyphs where the font puts them, not rounded to the output's pixels:
    // a line shrunk to fit its box is then as wide as its scale says.
    pango_context_set_round_glyph_positions(pango_layout_get_context(FLayout.get()), FALSE);
  }

  // Barcodes of the page are laid out in dots of its printer.
  void BeginPage(const PreparedPage& page) {
    FDotsPerInch = page.printerResolution;
    FDot = 96.0 / page.printerResolution;
  }

  void Draw(const PlacedView& placed) {
    const View& v = *placed.view;
    cairo_save(FCr);
    switch (v.kind) {
      case ViewKind::Memo:
        Fill(placed);
        Inside([&] { Memo(placed); });
        Frame(placed);
        break;
      case ViewKind::Barcode:
        Fill(placed);
        Inside([&] { Barcode(placed); });
        Frame(placed);
        break;
      case ViewKind::Line: Line(placed); break;
      case ViewKind::Shape: Shape(placed); break;
      case ViewKind::Picture:
        Inside([&] { Picture(placed); });
        Frame(placed);
        break;
    }
    cairo_restore(FCr);
  }

 private:
  // Content clips and turns the drawing; the frame around it must not be.
  template <class Draw>
  void Inside(Draw draw) {
    cairo_save(FCr);
    draw();
    cairo_restore(FCr);
  }

  void Fill(const PlacedView& p) {
    if (p.view->fill == kNoColor) return;
    SetColor(FCr, p.view->fill);
    cairo_rectangle(FCr, p.left, p.top, p.view->width, p.view->height);
    cairo_fill(FCr);
  }

  void Frame(const PlacedView& p) {
    const qgx::report::Frame& f = p.view->frame;
    if (f.sides == 0 || f.width <= 0) return;
    const double l = p.left, t = p.top, r = p.left + p.view->width, b = p.top + p.view->height;
    SetColor(FCr, f.color);
    cairo_set_line_width(FCr, f.width);
    cairo_set_line_cap(FCr, CAIRO_LINE_CAP_SQUARE);
    if (f.sides & kFrameLeft) Segment(l, t, l, b);
    if (f.sides & kFrameRight) Segment(r, t, r, b);
    if (f.sides & kFrameTop) Segment(l, t, r, t);
    if (f.sides & kFrameBottom) Segment(l, b, r, b);
    cairo_stroke(FCr);
  }

  void Segment(double x0, double y0, double x1, double y1) {
    cairo_move_to(FCr, x0, y0);
    cairo_line_to(FCr, x1, y1);
  }

  // Moves the origin to the centre of the view's box and turns it; returns
  // the box's size in the turned frame.
  std::pair<double, double> Turn(const PlacedView& p) {
    const View& v = *p.view;
    cairo_translate(FCr, p.left + v.width / 2, p.top + v.height / 2);
    cairo_rotate(FCr, -v.rotation * M_PI / 180.0);
    const bool across = v.rotation == 90 || v.rotation == 270;
    return across ? std::pair{v.height, v.width} : std::pair{v.width, v.height};
  }

  void SetFont(const Font& font, double pixelHeight) {
    FontDescription desc(pango_font_description_from_string((font.name + "," + kCjkFamily).c_str()));
    pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc.get(), pixelHeight * PANGO_SCALE);
    pango_layout_set_font_description(FLayout.get(), desc.get());
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(FLayout.get(), attrs);
    pango_attr_list_unref(attrs);
  }

  // The layout of text at the font's size times scale: wrapped at width w,
  // or, with wrap off, one line per paragraph, each ended by an ellipsis
  // when longer than w (a negative w lays the lines out unbounded).
  PangoLayout* Lay(std::string_view text, const Font& font, double scale, HAlign hAlign, bool wrap, double w) {
    SetFont(font, font.pixelHeight * scale);
    PangoLayout* layout = FLayout.get();
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(layout, w < 0 ? -1 : static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_height(layout, -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, wrap || w < 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    pango_layout_set_justify(layout, hAlign == HAlign::Block);
    pango_layout_set_alignment(layout, hAlign == HAlign::Center  ? PANGO_ALIGN_CENTER
                                       : hAlign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    pango_cairo_update_layout(FCr, layout);
    return layout;
  }

  static std::pair<double, double> Size(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
  }

  // How many of the layout's lines fit whole into the height h.
  static int LinesWithin(PangoLayout* layout, double h) {
    int lines = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      if ((logical.y + logical.height) / double(PANGO_SCALE) > h + kFitSlack) break;
      ++lines;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
  }

  // Lays text out in a box of w by h centred on the origin, so that no
  // glyph is cut by the box: a box of one line (no word wrap) shrinks its
  // text to fit, to no less than kMinShrink across, and ends a line still
  // too long with an ellipsis; a wrapping box shows the lines that fit
  // whole, the last of them ending in an ellipsis when text is left over,
  // and shrinks the text only when not even one line fits.
  void Text(const std::string& text, const Font& font, HAlign hAlign, VAlign vAlign, bool wrap, double w, double h) {
    if (w <= 0 || h <= 0 || font.pixelHeight <= 0) return;
    // The text as it is is laid out once; only a text too big for its box
    // is laid out again.
    PangoLayout* layout = Lay(text, font, 1, hAlign, wrap, wrap ? w : -1);
    auto [lw, lh] = Size(layout);
    double x = -w / 2;
    if (!wrap && lw <= w + kFitSlack && lh <= h + kFitSlack) {
      if (hAlign == HAlign::Center) x += (w - lw) / 2;
      if (hAlign == HAlign::Right) x += w - lw;
    } else if (!wrap) {
      double scale = 1;
      // A hair below the exact ratio: the line shaped smaller must not end
      // up a rounding wider than the box and lose its last glyph.
      if (lw > w) scale = std::max(kMinShrink, w / lw * 0.995);
      if (lh * scale > h) scale = h / lh;
      layout = Lay(text, font, scale, hAlign, false, w);
    } else if (lh > h + kFitSlack) {
      double scale = 1;
      if (LinesWithin(layout, h) == 0) {
        PangoRectangle first;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &first);
        scale = h / (first.height / double(PANGO_SCALE));
        layout = Lay(text, font, scale, hAlign, true, w);
      }
      const int lines = pango_layout_get_line_count(layout);
      const int shown = std::max(1, LinesWithin(layout, h));
      if (shown < lines) layout = Lay(WholeLines(text, layout, shown), font, scale, hAlign, false, w);
    }
    lh = Size(layout).second;
    double y = -h / 2;
    if (vAlign == VAlign::Center) y += (h - lh) / 2;
    if (vAlign == VAlign::Bottom) y += h - lh;
    SetColor(FCr, font.color);
    cairo_move_to(FCr, x, y);
    pango_cairo_show_layout(FCr, layout);
  }

  // The first shown lines of a wrapped layout as paragraphs of their own;
  // the last holds all the text from there on, for an ellipsis to end.
  static std::string WholeLines(const std::string& text, PangoLayout* layout, int shown) {
    std::string out;
    for (int i = 0; i < shown; ++i) {
      const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
      const std::size_t start = static_cast<std::size_t>(line->start_index);
      std::string piece =
          i + 1 < shown ? text.substr(start, static_cast<std::size_t>(line->length)) : text.substr(start);
      for (char& c : piece)
        if (c == '\n' || c == '\r') c = ' ';
      if (i > 0) out += '\n';
      out += piece;
    }
    return out;
  }

  void Memo(const PlacedView& p) {
    if (p.text.empty()) return;
    const View& v = *p.view;
    // The text stays inside its box by its layout; the clip only guards
    // the frame and the neighbours against a font's overhanging glyph.
    cairo_rectangle(FCr, p.left, p.top, v.width, v.height);
    cairo_clip(FCr);
    const auto [w, h] = Turn(p);
    Text(p.text, v.font, v.hAlign, v.vAlign, v.wordWrap, std::max(0.0, w - 2 * kGapX), std::max(0.0, h - 2 * kGapY));
  }

  // A whole number of printer dots in template pixels, nearest to x.
  double OnDot(double x) const { return std::round(x / FDot) * FDot; }

  // The bars in whole printer dots: each module as many dots as the box
  // holds for the whole symbol, the symbol centred in the box and its edges
  // on the dot grid of the page, so that the printer neither widens nor
  // narrows a bar by a stray dot. PrepareReport left out the symbols whose
  // box holds less than kMinModuleDots a module.
  void Barcode(const PlacedView& p) {
    // A text the symbology cannot carry, or a symbol too wide for its box,
    // leaves the box empty (the report lists it); the rest of the waybill
    // still prints.
    if (!p.bars || p.bars->width <= 0 || p.bars->height <= 0) return;
    const BarcodeBars& bars = *p.bars;
    const View& v = *p.view;
    const auto [w, h] = Turn(p);
    const double textHeight = v.showText ? v.font.pixelHeight * 1.25 : 0;
    const double barsHeight = std::max(1.0, h - textHeight);
    const double module = std::max(1, ModuleDots(bars, w, FDotsPerInch)) * FDot;
    const double symbol = bars.width * module;
    // Where the symbol's first module starts in the turned frame: its edge
    // on the page, along the axis the bars run across, falls on a dot.
    const bool across = v.rotation == 90 || v.rotation == 270;
    const double centre = across ? p.top + v.height / 2 : p.left + v.width / 2;
    const bool forward = v.rotation == 0 || v.rotation == 270;
    const double start = forward ? OnDot(centre - symbol / 2) - centre : centre - OnDot(centre + symbol / 2);
    const double sy = barsHeight / bars.height;
    const double inset = FDot * FBarInset;
    cairo_set_source_rgb(FCr, 0, 0, 0);
    for (const BarRect& r : bars.bars)
      cairo_rectangle(FCr, start + r.x * module + inset, -h / 2 + r.y * sy, r.width * module - 2 * inset,
                      r.height * sy);
    cairo_fill(FCr);
    if (v.showText) {
      cairo_translate(FCr, 0, barsHeight / 2);
      Text(p.text, v.font, HAlign::Center, VAlign::Center, false, w, textHeight);
    }
  }

  void Line(const PlacedView& p) {
    const View& v = *p.view;
    SetColor(FCr, v.frame.color);
    cairo_set_line_width(FCr, std::max(0.1, v.frame.width));
    Segment(p.left, p.top, p.left + v.width, p.top + v.height);
    cairo_stroke(FCr);
  }

  void Shape(const PlacedView& p) {
    const View& v = *p.view;
    const double l = p.left, t = p.top, w = v.width, h = v.height;
    switch (v.shape) {
      case ShapeKind::Rectangle: cairo_rectangle(FCr, l, t, w, h); break;
      case ShapeKind::RoundRectangle: {
        const double r = std::min(w, h) / 8;
        cairo_new_sub_path(FCr);
        cairo_arc(FCr, l + w - r, t + r, r, -M_PI / 2, 0);
        cairo_arc(FCr, l + w - r, t + h - r, r, 0, M_PI / 2);
        cairo_arc(FCr, l + r, t + h - r, r, M_PI / 2, M_PI);
        cairo_arc(FCr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(FCr);
        break;
      }
      case ShapeKind::Ellipse:
        cairo_save(FCr);
        cairo_translate(FCr, l + w / 2, t + h / 2);
        cairo_scale(FCr, std::max(w, 0.01) / 2, std::max(h, 0.01) / 2);
        cairo_arc(FCr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(FCr);
        break;
    }
    if (v.fill != kNoColor) {
      SetColor(FCr, v.fill);
      cairo_fill_preserve(FCr);
    }
    SetColor(FCr, v.frame.color);
    cairo_set_line_width(FCr, std::max(0.1, v.frame.width));
    cairo_stroke(FCr);
  }

  void Picture(const PlacedView& p) {
    cairo_surface_t* image = LoadPicture(p.view->pictureFile);
    if (!image) return;
    const View& v = *p.view;
    const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    if (iw <= 0 || ih <= 0) return;
    double sx = v.width / iw, sy = v.height / ih;
    if (v.keepAspectRatio) sx = sy = std::min(sx, sy);
    cairo_rectangle(FCr, p.left, p.top, v.width, v.height);
    cairo_clip(FCr);
    cairo_translate(FCr, p.left + (v.width - iw * sx) / 2, p.top + (v.height - ih * sy) / 2);
    cairo_scale(FCr, sx, sy);
    cairo_set_source_surface(FCr, image, 0, 0);
    cairo_paint(FCr);
  }

  // A picture that is missing or no PNG draws as nothing.
  cairo_surface_t* LoadPicture(const std::string& name) {
    auto it = FPictures.find(name);
    if (it == FPictures.end()) {
      const std::string path = (std::filesystem::path(FPictureFolder) / name).string();
      Surface image(cairo_image_surface_create_from_png(path.c_str()));
      if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) image.reset();
      it = FPictures.emplace(name, std::move(image)).first;
    }
    return it->second.get();
  }

  cairo_t* FCr;
  std::string FPictureFolder;
  Layout FLayout;
  double FBarInset;
  double FDotsPerInch = kDefaultPrinterResolution;
  double FDot = 96.0 / kDefaultPrinterResolution;  // template pixels per printer dot
  std::map<std::string, Surface> FPictures;
};

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void Check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) throw EReportError(std::string(what) + ": " + cairo_status_to_string(status));
}

}  // namespace

std::string RenderPdf(const PreparedReport& report) {
  std::string pdf;
  {
    const double w = report.pages.empty() ? 595 : PagePoints(report.pages.front().width);
    const double h = report.pages.empty() ? 842 : PagePoints(report.pages.front().height);
    Surface surface(cairo_pdf_surface_create_for_stream(AppendToString, &pdf, w, h));
    Check(cairo_surface_status(surface.get()), "Cannot create the PDF document");
    Context cr(cairo_create(surface.get()));
    PagePainter painter(cr.get(), report.pictureFolder, kPrintBarInset);
    for (const PreparedPage& page : report.pages) {
      // The drawing keeps its place from the top left corner; the page
      // loses or gains less than half a point at its right and bottom edges.
      cairo_pdf_surface_set_size(surface.get(), PagePoints(page.width), PagePoints(page.height));
      cairo_save(cr.get());
      cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
      painter.BeginPage(page);
      for (const PlacedView& view : page.views) painter.Draw(view);
      cairo_restore(cr.get());
      cairo_show_page(cr.get());
    }
    Check(cairo_status(cr.get()), "Cannot draw the report");
    cr.reset();
    cairo_surface_finish(surface.get());
    Check(cairo_surface_status(surface.get()), "Cannot write the PDF document");
  }
  return pdf;
}

void RenderPng(const PreparedReport& report, int pageIndex, double dpi, const std::string& fileName) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(report.pages.size()))
    throw EReportError("The report has no page " + std::to_string(pageIndex + 1));
  const PreparedPage& page = report.pages[pageIndex];
  const double scale = dpi / 96.0;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(page.width * scale)),
                                             static_cast<int>(std::ceil(page.height * scale))));
  Check(cairo_surface_status(surface.get()), "Cannot create the picture");
  {
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    PagePainter painter(cr.get(), report.pictureFolder, kPictureBarInset);
    painter.BeginPage(page);
    for (const PlacedView& view : page.views) painter.Draw(view);
    Check(cairo_status(cr.get()), "Cannot draw the report");
  }
  Check(cairo_surface_write_to_png(surface.get(), fileName.c_str()), ("Cannot write " + fileName).c_str());
}

}  // namespace qgx::report
