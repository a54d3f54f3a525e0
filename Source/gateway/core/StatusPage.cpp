// The status page: the address lookup form and the status tables. Every
// text that comes from the request, the databases or the binding is
// HTML-escaped before it goes into the page.
#include "gateway/core/StatusPage.h"

#include <optional>

#include "foundation/backend/BackEndQueries.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/core/QGX_SERVICE_Core.h"
#include "gateway/numbers/WaybillMask.h"
#include "maindb/Customers.h"
#include "maindb/UpdateLog.h"
#include "platform/Text.h"

namespace qgx::gateway {

// Only the exact text "1" counts as yes; "true" or " 1" give 否.
std::string YesNoText(const std::string& value) { return value == "1" ? "是" : "否"; }

std::string WaybillTypeCaption(const std::string& type) {
  if (type == "A") return "A 一般託運單";
  if (type == "B") return "B 代收託運單";
  if (type == "C") return "C 兩岸-陸到台";
  if (type == "E") return "E 國宅(進口)";
  if (type == "G") return "G 報值";
  // Any other type, lowercase "a" included, gets an empty caption.
  return "";
}

namespace {

// Each row and table ends with a bare carriage return, not CR LF.
constexpr const char* CR = "\r";
// The most of the address look-up's text that the page takes.
constexpr std::size_t kMaxLookupAddressBytes = 1024;

// Cell escapes its text; Header and Title take string literals from this file and insert them as
// they are.
std::string Cell(const std::string& text) { return "<td>" + HtmlEscape(text) + "</td>"; }
std::string Header(const char* text) { return std::string("<th>") + text + "</th>"; }
std::string Title(const char* text, int span) {
  // span sets colspan: Title("契客資訊", 8) next to a two-column link cell fills the ten header
  // columns of the customer table.
  return "<td class=\"title\" colspan=\"" + std::to_string(span) + "\">" + text + "</td>";
}
}  // namespace

std::string TdmQGX_SERVICE_Core::BuildAddressLookup(const std::string& address, std::string* masked) {
  // The form pre-filled with value, and the result row of the look-up.
  const auto part = [](const std::string& value, const std::string* result) {
    std::string html = "<div class=info><table>";
    html += std::string("<tr>") + Title("查詢Tovu五碼郵號", 3) + "</tr>" + CR;
    html += std::string("<tr>") + Header("地址") + Header("五碼郵號") + "</tr>" + CR;
    html +=
        "<tr><td colspan=\"2\"><form method=\"GET\" action=\"/\"><input type=\"text\" name=\"address\" "
        "size=\"50\" style=\"width:90%\" value=\"" +
        HtmlEscape(value) +
        "\" /> <input type=\"submit\" "
        "value=\"查詢\" /></form></td></tr>" +
        CR;
    if (result) html += *result;
    html += std::string("</table></div>") + CR;
    return html;
  };
  std::optional<std::string> row;
  // An empty address skips the look-up, and so does a missing binding; the table then shows only
  // the form.
  if (!address.empty()) {
    WithBinding([&](TBindingState& state) {
      if (!state.Kemu5Qel_DLL) return;
      TKemu5Qel_DLL& binding = *state.Kemu5Qel_DLL;
      // Address() and Postcode() are read right after the look-up, inside the same WithBinding
      // call.
      binding.GetPostcode(address);
      row = "<tr>" + Cell(binding.Address()) + Cell(binding.Postcode()) + "</tr>" + CR;
    });
  }
  if (masked) {
    // The masked copy shows "***" for the form value and both result cells, and has a result row
    // exactly when the real copy has one.
    const std::string maskedRow = "<tr>" + Cell("***") + Cell("***") + "</tr>" + CR;
    *masked = part(address.empty() ? "" : "***", row ? &maskedRow : nullptr);
  }
  // The pointer refers into the optional, which lives until part returns.
  return part(address, row ? &*row : nullptr);
}

std::string TdmQGX_SERVICE_Core::BuildStatusTables() {
  std::string html = "<div class=info><table>";
  html += std::string("<tr>") + Title("版本資訊", 3) + "</tr>" + CR;
  html += std::string("<tr>") + Header("類別") + Header("版本") + "</tr>" + CR;
  html += "<tr>" + Cell("QGX 服務器") + Cell(FSettings.FQgxFileVersion) + "</tr>" + CR;
  std::string dbVersion;
  WithBinding([&](TBindingState& state) {
    // With no binding, the database version cell stays empty.
    if (state.Kemu5Qel_DLL) dbVersion = state.Kemu5Qel_DLL->DBVersion();
  });
  html += "<tr>" + Cell("Tovu五碼郵號資料庫") + Cell(dbVersion) + "</tr>" + CR;
  html += std::string("</table></div>") + CR;

  const std::string helpUrl = FConfigXI->Text("Admin", "WaybillRulesHelpUrl");
  html += "<div class=info><table>";
  // helpUrl comes from the configuration and is escaped like the cells; an empty setting gives
  // "#".
  html += std::string("<tr>") + Title("契客資訊", 8) + "<td colspan=\"2\"><a href=\"" +
          HtmlEscape(helpUrl.empty() ? "#" : helpUrl) + "\" target=\"_blank\">(說明：託運單號管理規範)</a></td></tr>" +
          CR;
  html += "<tr>";
  for (const char* h : {"契客代號", "契客名稱", "已驗證", "Pemoro客戶", "建檔時間", "託運單類別", "剩餘的託運單號",
                        "取號狀況", "配號上限", "已取號量"})
    html += Header(h);
  html += std::string("</tr>") + CR;
  {
    // The SQL is logged once per page, before the rows are visited.
    LogRec(std::string("SQL => ") + maindb::kStatusRowsSql);
    WithMainDb([&](platform::sqlite::Database& db) {
      maindb::VisitStatusRows(db, [&](const maindb::StatusRow& row) {
        std::string flag, limit, taken;
        // D_Flag and Limit come from the rules text and Taken from the taken text, each looked up
        // under the row's waybill type.
        GetDispatchValue(row.rules, row.type, "D_Flag", flag);
        GetDispatchValue(row.rules, row.type, "Limit", limit);
        GetDispatchValue(row.taken, row.type, "Taken", taken);
        // The status cell reads 限制配號 only when D_Flag is "true" and no waybill numbers remain;
        // flag "true" with remain "5" still reads 正常.
        html += "<tr>" + Cell(row.customerId) + Cell(row.name) + Cell(YesNoText(row.verified)) +
                Cell(YesNoText(row.zqv)) + Cell(row.createTime) + Cell(WaybillTypeCaption(row.type)) +
                Cell(row.remain) + Cell(flag == "true" && row.remain.empty() ? "限制配號" : "正常") + Cell(limit) +
                Cell(taken) + "</tr>" + CR;
      });
    });
  }
  html += std::string("</table></div>") + CR;

  html += "<div class=info><table>";
  html += std::string("<tr>") + Title("更新記錄", 3) + "</tr>" + CR;
  html += std::string("<tr>") + Header("更新時間") + Header("更新內容") + "</tr>" + CR;
  {
    WithMainDb([&](platform::sqlite::Database& db) {
      // Each update row is appended in the order VisitLatestUpdates gives it.
      maindb::VisitLatestUpdates(db, [&](const std::string& time, const std::string& text) {
        html += "<tr>" + Cell(time) + Cell(text) + "</tr>" + CR;
      });
    });
  }
  html += std::string("</table></div>") + CR;
  return html;
}

std::optional<std::string> TdmQGX_SERVICE_Core::BuildStatusPage(const platform::HttpRequest& request,
                                                                platform::HttpResponse& response) {
  NameValueList params;
  ReadRequestParams(request, params);

  std::string html;
  for (const char* line :
       {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"zh-tw\" lang=\"zh-tw\">",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
        "<meta http-equiv=\"Content-Language\" content=\"zh-tw\" />",
        "<title>Quoba Gateway System Service</title>",
        "<style type=\"text/css\">",
        "body{margin:0;color:black;font-size:10pt;font-family:微軟正黑體,Arial}",
        "input{margin:0;color:black;font-size:10pt;font-family:微軟正黑體,Arial;text-align:center;}",
        "div.title{font-size:18pt;font-weight:bolder;padding:30px;}",
        "div.sandbox{font-size:14pt;font-weight:bolder;padding:0px;color:#a00;}",
        "div.info table{width:820px;border:1px solid #505050;border-collapse:collapse;margin-bottom:1em;}",
        "div.info table .title {border:1px solid #2C4056;background-color:#2C4056;color:#fff;}",
        "div.info th {background-color:#ddd;font-weight:normal;}",
        "div.info table,div.info td,div.info th{border:1px solid #bbb;padding:4px;}",
        "</style>",
        "</head>",
        "<body>",
        "<table align=\"center\" bgcolor=\"#FFFFFF\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
        "style=\"padding-left:10px;padding-top:10px\">",
        "<tr><td align=\"center\" valign=\"top\">"}) {
    html += line;
    html += CR;
  }
  html += "<div class=title>Quoba Gateway System Service</div>";
  if (FSettings.FIsSandBoxMode) html += "<div class=sandbox>(沙箱測試模式)</div>";
  html += CR;
  // No real address comes near the cap; a longer one is looked up and shown
  // cut, so that the page does not echo megabytes twice.
  const std::string address = platform::Trim(params.Values("address"));
  // With Admin.OBTmask on, the log shows the page with the look-up masked,
  // as the command log masks the address items.
  std::string maskedLookup;
  // The trimmed address is cut to kMaxLookupAddressBytes before the look-up, so the look-up and
  // the echoed form value see at most 1024 bytes; one look-up serves both copies.
  const std::string lookup = BuildAddressLookup(std::string(platform::Utf8Prefix(address, kMaxLookupAddressBytes)),
                                                FSettings.FqbOBTmask_Flag ? &maskedLookup : nullptr);
  // rest is built once and shared by the real and the masked page.
  const std::string rest = BuildStatusTables() + "</td></tr>" + CR + "</table>" + CR + "</body>" + CR + "</html>" + CR;

  response.contentType = "text/html; charset=utf-8";
  // The client always gets the unmasked page.
  response.body = html + lookup + rest;
  // Without OBTmask no second copy is returned; with it the caller gets the same page with only
  // the look-up part masked.
  if (!FSettings.FqbOBTmask_Flag) return std::nullopt;
  return html + maskedLookup + rest;
}

}  // namespace qgx::gateway
