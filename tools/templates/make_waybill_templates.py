#!/usr/bin/env python3
"""Writes the four waybill templates (templates/waybill_*.fr3).

The three A4 sheets repeat one waybill block, so the block is written once
here instead of four times by hand. Run it after changing the layout and
commit the templates it writes:  tools/templates/make_waybill_templates.py
Lengths below are millimetres; the files hold pixels at 96 per inch.
"""
import pathlib
from xml.sax.saxutils import quoteattr

PX = 96 / 25.4
FONT = "Noto Sans CJK TC"
BLACK, WHITE, GREY = 0, 16777215, 15132390  # BGR


def px(mm):
    return f"{mm * PX:.2f}"


def L(size, lines=1):
    """Height in mm of a box that holds lines of text of size points whole:
    the file gives the font in whole pixels, Noto Sans CJK's line is 1.448
    em, and the engine keeps 1 px above and below. A lower box has its text
    shrunk or its last lines left out."""
    return round((lines * round(size * 96 / 72) * 1.448 + 2) / PX + 0.005, 2)


class Band:
    def __init__(self, kind, name, height_mm, **attrs):
        self.kind, self.name, self.height, self.attrs = kind, name, height_mm, attrs
        self.views = []
        self.counts = {}

    def _name(self, prefix):
        self.counts[prefix] = self.counts.get(prefix, 0) + 1
        return f"{prefix}{self.counts[prefix]}"

    def memo(self, x, y, w, h, text, size=9, bold=False, align="haLeft", valign="vaCenter",
             frame=0, fill=None, color=BLACK, wrap=False, rotation=0, fmt=None):
        a = {"Name": self._name("Memo"), "Left": px(x), "Top": px(y), "Width": px(w), "Height": px(h),
             "Font.Name": FONT, "Font.Height": f"{-size * 96 / 72:.0f}", "Font.Style": "1" if bold else "0",
             "Font.Color": str(color), "HAlign": align, "VAlign": valign, "WordWrap": "True" if wrap else "False",
             "Frame.Typ": str(frame), "Frame.Width": "1"}
        if fill is not None:
            a["Color"] = str(fill)
        if rotation:
            a["Rotation"] = str(rotation)
        if fmt:
            a["DisplayFormat.Kind"] = "fkNumeric"
            a["DisplayFormat.FormatStr"] = fmt
        a["Text"] = text
        self.views.append(("TfrxMemoView", a))

    def barcode(self, x, y, w, h, variable, bar_type="bcCode128", show_text=True, size=8):
        self.views.append(("TfrxBarCodeView", {
            "Name": self._name("BarCode"), "Left": px(x), "Top": px(y), "Width": px(w), "Height": px(h),
            "BarType": bar_type, "Expression": f"<{variable}>", "ShowText": "True" if show_text else "False",
            "Font.Name": FONT, "Font.Height": f"{-size * 96 / 72:.0f}", "Rotation": "0"}))

    def line(self, x, y, w, h, width=1):
        self.views.append(("TfrxLineView", {
            "Name": self._name("Line"), "Left": px(x), "Top": px(y), "Width": px(w), "Height": px(h),
            "Frame.Typ": "0", "Frame.Width": str(width)}))

    def rect(self, x, y, w, h, width=1.5):
        self.views.append(("TfrxShapeView", {
            "Name": self._name("Shape"), "Left": px(x), "Top": px(y), "Width": px(w), "Height": px(h),
            "Shape": "skRectangle", "Frame.Width": str(width)}))

    def xml(self, indent):
        attrs = {"Name": self.name, "Height": px(self.height), "Left": "0", "Top": "0", **self.attrs}
        out = [f"{indent}<{self.kind}" + "".join(f" {k}={quoteattr(v)}" for k, v in attrs.items()) + ">"]
        for cls, a in self.views:
            text = "".join(f" {k}={quoteattr(v, {chr(10): '&#10;', chr(13): '&#13;'})}" for k, v in a.items())
            out.append(f"{indent}  <{cls}{text}/>")
        out.append(f"{indent}</{self.kind}>")
        return "\n".join(out)


def caption_cell(b, x, y, w, h, caption, variable, size=9, bold=True, caption_size=5.5):
    """A framed cell: small caption on top, the value under it."""
    b.memo(x, y, w, h, "", frame=15)
    b.memo(x, y, w, L(caption_size), caption, size=caption_size, color=BLACK)
    top = L(caption_size) - 0.4
    b.memo(x, y + top, w, h - top, f"[{variable}]", size=size, bold=bold, align="haCenter")


def inline_caption_cell(b, x, y, w, h, caption, variable, size, caption_size, caption_w):
    """A framed cell of one line: small caption on the left, the value beside it."""
    b.memo(x, y, w, h, "", frame=15)
    b.memo(x, y, caption_w, h, caption, size=caption_size, color=BLACK)
    b.memo(x + caption_w, y, w - caption_w, h, f"[{variable}]", size=size, bold=True, align="haCenter")


def mark_box(b, x, y, w, h, variable, size=12):
    """A vertical two-character mark (常/溫, 代/收, 易/碎, 精/密)."""
    b.memo(x, y, w, h, f"[{variable}]", size=size, bold=True, align="haCenter", frame=15, wrap=True)


def a4_block(b, top, copy_caption):
    """One A4 waybill copy, 190 x 90 mm, starting at top. The boxes hold
    the longest value of each field whole (tools/reportsamples/SampleWaybill.h),
    and every barcode box its longest symbol in whole dots of 300 dpi."""
    W = 190
    b.rect(0, top, W, 90)
    t = top
    # Head: name of the service, copy, tracking number, delivery date.
    b.memo(1, t + 0.8, 54, L(14), "Quoba 宅配便 託運單", size=14, bold=True)
    b.memo(1, t + 9.5, 30, L(9), copy_caption, size=9, bold=True, fill=BLACK, color=WHITE, align="haCenter")
    b.memo(32, t + 9.5, 23, L(5.5), "[vorn_version] [kemu5_version]", size=5.5)
    b.barcode(56, t + 0.8, 74, 9.3, "tracking_number_barcode", show_text=False)
    b.memo(56, t + 10.2, 74, L(10), "託運單號 [tracking_number]", size=10, bold=True, align="haCenter")
    b.line(131, t, 0, 16)
    b.memo(132, t + 0.3, 30, L(6), "預定配達日", size=6)
    b.memo(132, t + 3.8, 30, L(9), "[Delivery_date_cap]", size=9, bold=True)
    b.memo(132, t + 9.0, 30, L(6), "寄件日 [Send_date_cap]", size=6)
    b.memo(162, t + 1, 13, 14, "[delivery_date_mm]", size=20, bold=True, align="haRight", fmt="%.2d")
    b.memo(175, t + 1, 4, 14, "/", size=16, align="haCenter")
    b.memo(179, t + 1, 11, 14, "[delivery_date_dd]", size=20, bold=True, fmt="%.2d")
    b.line(0, t + 16, W, 0)
    # Receiver and the routing code of the receiver's address.
    r = t + 16
    b.memo(0, r, 8, 30, "收\n件\n人", size=11, bold=True, fill=BLACK, color=WHITE, align="haCenter", wrap=True)
    b.memo(9, r + 0.3, 121, L(14), "[receiver_name]", size=14, bold=True)
    b.memo(9, r + 8.0, 121, L(10, 3), "[receiver_address]", size=10, wrap=True, valign="vaTop")
    b.memo(9, r + 24.4, 121, L(9), "電話 [receiver_phone]    手機 [receiver_mobile]", size=9)
    b.line(131, r, 0, 30)
    b.memo(132, r + 0.3, 26, L(6), "到著碼", size=6)
    b.memo(132, r + 3.5, 58, L(22), "[receiver_kemu5_spec]", size=22, bold=True, align="haCenter")
    b.barcode(134, r + 15.4, 54, 9, "receiverkemu5_barcode", show_text=False)
    b.memo(132, r + 24.8, 58, L(8), "到著站 [delivery_base]   區碼 [receiver_kemu5]", size=8, align="haCenter")
    b.line(0, r + 30, W, 0)
    # Sender and the contract customer.
    s = r + 30
    b.memo(0, s, 8, 18, "寄\n件\n人", size=9, bold=True, fill=BLACK, color=WHITE, align="haCenter", wrap=True)
    b.memo(9, s + 0.2, 121, L(9), "[sender_name]", size=9, bold=True)
    b.memo(9, s + 5.3, 121, L(7.5, 2), "[sender_address]", size=7.5, wrap=True, valign="vaTop")
    b.memo(9, s + 13.5, 121, L(7.5), "電話 [sender_phone]    手機 [sender_mobile]    郵區 [sender_kemu5]", size=7.5)
    b.line(131, s, 0, 18)
    b.memo(132, s + 0.3, 20, L(6), "客戶代號", size=6)
    b.barcode(134, s + 3.9, 54, 9, "account_id_barcode", show_text=False)
    b.memo(132, s + 13.2, 58, L(8), "[account_id]", size=8, align="haCenter")
    b.line(0, s + 18, W, 0)
    # Service: temperature, size, time of day, distance, pieces, collect on delivery, marks.
    i = s + 18
    cells = [("溫層", "temperature_cap"), ("尺寸", "package_size_cap"), ("時段", "Delivery_timezone_cap"),
             ("距離", "distance"), ("件數", "piece_cap"), ("代收金額", "Product_price_cap")]
    for n, (caption, variable) in enumerate(cells):
        caption_cell(b, n * 24, i, 24, 8.4, caption, variable)
    for n, variable in enumerate(["temperature_in_vert", "price_in_vert", "fragileness_in_vert", "precision_in_vert"]):
        mark_box(b, 146 + n * 11, i, 11, 16, variable)
    b.memo(0, i + 8.5, 60, L(6.5, 2), "品名 [Product_Name]", size=8)
    b.memo(60, i + 8.5, 85, L(6.5, 2), "備註 [Comment]", size=6.5, wrap=True)
    # Foot: order number, memos and the flags the back office reads.
    f = i + 16
    b.line(0, f, W, 0)
    b.barcode(1, f + 0.5, 69, 9, "order_no_barcode", show_text=False)
    b.memo(71, f + 0.5, 78, L(7), "訂單編號 [order_no]", size=7)
    b.memo(71, f + 4.8, 78, L(7), "[is_visa] [temperature] [Sender_base]", size=7)
    b.memo(150, f + 0.5, 40, L(7), "[memo1]", size=7)
    b.memo(150, f + 4.8, 40, L(7), "[memo2]", size=7)


def label_band():
    """The 100 x 100 mm thermal label. Boxes as for the A4 copy; barcodes in
    whole dots of 203 dpi."""
    b = Band("TfrxMasterData", "Masterdata1", 96, DataSetName="WaybillDataSet", StartNewPage="True",
             Width=px(96))
    W = 96
    b.rect(0, 0, W, 96)
    # Head: service, dates.
    b.memo(1, 0.1, 42, L(10), "Quoba 宅配便", size=10, bold=True)
    b.memo(1, 5.6, 48, L(5), "寄件日 [Send_date_cap]  配達日 [Delivery_date_cap]", size=5)
    b.memo(50, 0.1, 20, L(15), "[delivery_date_mm]", size=15, bold=True, align="haRight", fmt="%.2d")
    b.memo(70, 0.1, 4, L(15), "/", size=13, align="haCenter")
    b.memo(74, 0.1, 21, L(15), "[delivery_date_dd]", size=15, bold=True, fmt="%.2d")
    b.line(0, 8.8, W, 0)
    # Tracking number.
    b.barcode(3, 9.0, 90, 7.5, "tracking_number_barcode", show_text=False)
    b.memo(0, 16.5, W, L(10), "託運單號 [tracking_number]", size=10, bold=True, align="haCenter")
    b.line(0, 22.3, W, 0)
    # Routing code and the four marks.
    b.memo(0, 22.4, 52, L(18), "[receiver_kemu5_spec]", size=18, bold=True, align="haCenter")
    b.barcode(2, 32.2, 48, 5, "receiverkemu5_barcode", show_text=False)
    b.memo(0, 37.2, 52, L(5), "到著站 [delivery_base]  區碼 [receiver_kemu5]", size=5, align="haCenter")
    for n, variable in enumerate(["temperature_in_vert", "price_in_vert", "fragileness_in_vert", "precision_in_vert"]):
        mark_box(b, 52 + n * 11, 22.3, 11, 18.1, variable, size=12)
    b.line(0, 40.4, W, 0)
    # Receiver.
    b.memo(0, 40.4, 6, 23, "收\n件\n人", size=9, bold=True, fill=BLACK, color=WHITE, align="haCenter", wrap=True)
    b.memo(7, 40.5, 88, L(11), "[receiver_name]", size=11, bold=True)
    b.memo(7, 46.65, 88, L(8, 3), "[receiver_address]", size=8, wrap=True, valign="vaTop")
    b.memo(7, 59.45, 88, L(6.5), "電話 [receiver_phone]  手機 [receiver_mobile]", size=6.5)
    b.line(0, 63.4, W, 0)
    # Sender, goods and the remark.
    b.memo(0, 63.4, 6, 17.1, "寄\n件\n人", size=6, bold=True, fill=BLACK, color=WHITE, align="haCenter", wrap=True)
    b.memo(7, 63.5, 88, L(6, 2), "[sender_name]  [sender_address]", size=6, wrap=True, valign="vaTop")
    b.memo(7, 70.17, 88, L(6), "電話 [sender_phone]  手機 [sender_mobile]  郵區 [sender_kemu5]", size=6)
    b.memo(7, 73.77, 88, L(6, 2), "品名 [Product_Name]  備註 [Comment]  [memo1] [memo2]", size=6, wrap=True,
           valign="vaTop")
    b.line(0, 80.5, W, 0)
    # Service cells, each of one line, to leave the order number its row.
    cells = [("溫層", "temperature_cap"), ("尺寸", "package_size_cap"), ("時段", "Delivery_timezone_cap"),
             ("距離", "distance"), ("件數", "piece_cap"), ("代收", "Product_price_cap")]
    for n, (caption, variable) in enumerate(cells):
        inline_caption_cell(b, n * 16, 80.5, 16, L(6.5), caption, variable, size=6.5, caption_size=5, caption_w=5)
    # Order number across the label: the order numbers shops use, up to 20
    # letters, figures and hyphens (a Code 128 symbol of 275 modules with
    # its quiet zones), at 2 dots a module; shorter ones get wider modules.
    b.barcode(0, 84.68, W, 4.5, "order_no_barcode", show_text=False)
    # Under it the two texts and the customer's barcode, whose top keeps
    # clear of the order number's bars by more than a scanner's aim.
    b.memo(1, 89.28, 49.5, L(5), "訂單 [order_no] [is_visa][temperature][Sender_base]", size=5)
    b.memo(1, 92.5, 49.5, L(5), "客代 [account_id]  [vorn_version] [kemu5_version]", size=5)
    b.barcode(51, 90.72, 44, 5, "account_id_barcode", show_text=False)
    return b


def document(page_attrs, bands):
    attrs = "".join(f" {k}={quoteattr(v)}" for k, v in page_attrs.items())
    body = "\n".join(b.xml("    ") for b in bands)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<TfrxReport Version="6.0" ReportOptions.Name="Quoba waybill">\n'
            '  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>\n'
            f'  <TfrxReportPage Name="Page1"{attrs}>\n{body}\n  </TfrxReportPage>\n</TfrxReport>\n')


COPIES = ["收件人聯", "寄件人存根聯", "配送存根聯"]


def a4(copies):
    # Copies 90 mm tall on the 281 mm between the margins, a tear line between two.
    gap = min(8, (281 - 90 * copies) // (copies - 1)) if copies > 1 else 0
    b = Band("TfrxMasterData", "Masterdata1", 90 * copies + gap * (copies - 1), DataSetName="WaybillDataSet",
             StartNewPage="True", Width=px(190))
    for n in range(copies):
        top = n * (90 + gap)
        a4_block(b, top, COPIES[n])
        if n + 1 < copies:
            b.memo(0, top + 90, 190, gap, "- - - - - - - - - - - - 沿虛線撕開 - - - - - - - - - - - -", size=6,
                   align="haCenter", color=8421504)
    return b


def main():
    out = pathlib.Path(__file__).resolve().parents[2] / "templates"
    # PrinterResolution: the dots per inch barcodes are laid out in (a
    # thermal label printer's 203, an office printer's 300).
    label = {"PaperWidth": "100", "PaperHeight": "100", "PaperSize": "256", "Orientation": "poPortrait",
             "LeftMargin": "2", "TopMargin": "2", "RightMargin": "2", "BottomMargin": "2",
             "PrinterResolution": "203"}
    sheet = {"PaperWidth": "210", "PaperHeight": "297", "PaperSize": "9", "Orientation": "poPortrait",
             "LeftMargin": "10", "TopMargin": "8", "RightMargin": "10", "BottomMargin": "8",
             "PrinterResolution": "300"}
    (out / "waybill_label.fr3").write_text(document(label, [label_band()]), encoding="utf-8")
    (out / "waybill_a4_1.fr3").write_text(document(sheet, [a4(1)]), encoding="utf-8")
    (out / "waybill_a4_2.fr3").write_text(document(sheet, [a4(2)]), encoding="utf-8")
    (out / "waybill_a4_3copy.fr3").write_text(document(sheet, [a4(3)]), encoding="utf-8")


if __name__ == "__main__":
    main()
