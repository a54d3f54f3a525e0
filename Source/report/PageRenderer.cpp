#include "report/PageRenderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "report/BarcodeBars.h"
#include "report/ReportError.h"

namespace qgx::report {
namespace {

constexpr double kPointsPerPixel = 72.0 / 96.0;
// A memo keeps its text this far inside its box, as the template designer does.
constexpr double kGapX = 2;
constexpr double kGapY = 1;
constexpr const char* kCjkFamily = "Noto Sans CJK TC";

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
  PagePainter(cairo_t* cr, const std::string& pictureFolder)
      : FCr(cr), FPictureFolder(pictureFolder), FLayout(pango_cairo_create_layout(cr)) {
    // Unhinted metrics: the same text takes the same room in the PDF and
    // in a picture of any resolution.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(FLayout.get()), options);
    cairo_font_options_destroy(options);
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

  void SetFont(const Font& font) {
    FontDescription desc(pango_font_description_from_string((font.name + "," + kCjkFamily).c_str()));
    pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc.get(), font.pixelHeight * PANGO_SCALE);
    pango_layout_set_font_description(FLayout.get(), desc.get());
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(FLayout.get(), attrs);
    pango_attr_list_unref(attrs);
  }

  // Lays text out in a box of w by h centred on the origin.
  void Text(const std::string& text, const Font& font, HAlign hAlign, VAlign vAlign, bool wrap, double w,
            double h) {
    SetFont(font);
    PangoLayout* layout = FLayout.get();
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(layout, wrap ? static_cast<int>(w * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_justify(layout, hAlign == HAlign::Block);
    pango_layout_set_alignment(layout, hAlign == HAlign::Center  ? PANGO_ALIGN_CENTER
                                       : hAlign == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    pango_cairo_update_layout(FCr, layout);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const double lw = logical.width / double(PANGO_SCALE);
    const double lh = logical.height / double(PANGO_SCALE);
    double x = -w / 2;
    if (!wrap) {
      if (hAlign == HAlign::Center) x += (w - lw) / 2;
      if (hAlign == HAlign::Right) x += w - lw;
    }
    double y = -h / 2;
    if (vAlign == VAlign::Center) y += (h - lh) / 2;
    if (vAlign == VAlign::Bottom) y += h - lh;
    SetColor(FCr, font.color);
    cairo_move_to(FCr, x, y);
    pango_cairo_show_layout(FCr, layout);
  }

  void Memo(const PlacedView& p) {
    if (p.text.empty()) return;
    const View& v = *p.view;
    cairo_rectangle(FCr, p.left, p.top, v.width, v.height);
    cairo_clip(FCr);
    const auto [w, h] = Turn(p);
    Text(p.text, v.font, v.hAlign, v.vAlign, v.wordWrap, std::max(0.0, w - 2 * kGapX),
         std::max(0.0, h - 2 * kGapY));
  }

  void Barcode(const PlacedView& p) {
    if (p.text.empty()) return;
    std::string error;
    const std::optional<BarcodeBars> bars = EncodeBarcode(p.view->barType, p.text, error);
    // A text the symbology cannot carry leaves the box empty, as a blank
    // barcode would; the rest of the waybill still prints.
    if (!bars || bars->width <= 0 || bars->height <= 0) return;
    const View& v = *p.view;
    const auto [w, h] = Turn(p);
    const double textHeight = v.showText ? v.font.pixelHeight * 1.25 : 0;
    const double barsHeight = std::max(1.0, h - textHeight);
    const double sx = w / bars->width;
    const double sy = barsHeight / bars->height;
    cairo_set_source_rgb(FCr, 0, 0, 0);
    for (const BarRect& r : bars->bars) cairo_rectangle(FCr, -w / 2 + r.x * sx, -h / 2 + r.y * sy, r.width * sx, r.height * sy);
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
    const double w = report.pages.empty() ? 595 : report.pages.front().width * kPointsPerPixel;
    const double h = report.pages.empty() ? 842 : report.pages.front().height * kPointsPerPixel;
    Surface surface(cairo_pdf_surface_create_for_stream(AppendToString, &pdf, w, h));
    Check(cairo_surface_status(surface.get()), "Cannot create the PDF document");
    Context cr(cairo_create(surface.get()));
    PagePainter painter(cr.get(), report.pictureFolder);
    for (const PreparedPage& page : report.pages) {
      cairo_pdf_surface_set_size(surface.get(), page.width * kPointsPerPixel, page.height * kPointsPerPixel);
      cairo_save(cr.get());
      cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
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
    PagePainter painter(cr.get(), report.pictureFolder);
    for (const PlacedView& view : page.views) painter.Draw(view);
    Check(cairo_status(cr.get()), "Cannot draw the report");
  }
  Check(cairo_surface_write_to_png(surface.get(), fileName.c_str()), ("Cannot write " + fileName).c_str());
}

}  // namespace qgx::report
