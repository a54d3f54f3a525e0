/*
 * Turns one directprint request into printed waybills. ProcessCmd_DirectPrint calls
 * TDirectPrint::Print, which holds FDirectPrint_Lock for the whole print. Under that lock it
 * builds PrintDataList from the numbered request parameters and passes it to PrintReport.
 * PrintReport checks the template, sizes the report's data set to the page count and runs the
 * report engine. While the report is prepared, the engine calls ReportGetValue, which reads the
 * page at the data set's current record straight from PrintDataList, so that list must stay in
 * place until PrintReport returns.
 */
#include "gateway/print/DirectPrint.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "foundation/log/LogFunc.h"
#include "foundation/requests/NameValueList.h"
#include "foundation/waybill/DirectPrintKeys.h"
#include "gateway/base/CommandContext.h"
#include "gateway/base/LogScope.h"
#include "gateway/numbers/WaybillMask.h"
#include "gateway/print/WaybillReportValues.h"
#include "platform/AppDir.h"
#include "platform/Text.h"
#include "report/Report.h"
#include "report/TemplateText.h"

namespace qgx::gateway {
namespace {

constexpr char kPrintReport[] = "TdmQGX_SERVICE_Core.PrintReport() ";

// The request's pages, each key read in one pass over the parameters.
std::unique_ptr<TWayBillPageList> RequestPages(const NameValueList& params, int maxPages) {
  auto pages = std::make_unique<TWayBillPageList>();
  // A cap below 1 gives an empty list; Print then returns empty text and the command answers OK.
  if (maxPages < 1) return pages;
  const auto keys = DirectPrintKeys();
  std::vector<std::vector<std::string>> values;
  // Each key gets one vector of up to maxPages numbered values. The first key's vector decides how
  // many pages there are.
  for (const TDirectPrintKey& key : keys) values.push_back(params.NumberedValues(key.prefix, maxPages));
  const std::vector<std::string>& numbers = values[0];
  // A key with fewer values than there are pages gives empty text for the missing pages. For
  // example, with 3 numbers and only 2 values for key k, page index 2 gets "" for k.
  const auto valueOf = [&](std::size_t key, std::size_t page) {
    return page < values[key].size() ? values[key][page] : std::string();
  };
  // Counting stops at the first empty number. Numbers "A", "", "C" give one page; "C" is never
  // read.
  for (std::size_t i = 0; i < numbers.size() && !numbers[i].empty(); ++i) {
    auto page = std::make_unique<TWayBillPage>();
    for (std::size_t k = 0; k < keys.size(); ++k) SetDirectPrintField(*page, keys[k], valueOf(k, i));
    pages->Add(std::move(page));
  }
  return pages;
}

// A receiver's value (named by its report variable) as the print log shows
// it: with the upload's masking on, the receiver's name, address and phones
// are masked as the upload masks them.
std::string Logged(std::string_view variable, const std::string& value, bool mask) {
  // The variable names are compared without regard to case. The address and mobile are masked with
  // the phone mask.
  if (!mask) return value;
  if (platform::SameText(variable, "receiver_name")) return MaskReceiverName(value);
  for (const char* masked : {"receiver_address", "receiver_phone", "receiver_mobile"})
    if (platform::SameText(variable, masked)) return MaskReceiverPhone(value);
  return value;
}

// The page's log line: 23 fields, each followed by a TAB.
std::string PageLogText(const TWayBillPage& p, bool mask) {
  // clang-format off
  const std::string fields[] = {
      p.Order_No(), p.tracking_number(), p.Sender_Name(), p.Sender_Address(), p.Sender_Phone(),
      Logged("receiver_name", p.Receiver_Name(), mask), Logged("receiver_address", p.Receiver_Address(), mask),
      Logged("receiver_phone", p.Receiver_Phone(), mask), p.Piece_Count(), p.Piece_Index(), p.Comment(),
      p.CustomerID(), p.Receiver_Kemu5(), Logged("receiver_mobile", p.Receiver_Mobile(), mask), p.Sender_Kemu5(),
      p.Sender_Mobile(), p.Product_price(), p.Product_Name(), p.Package_size(), p.Temperature(), p.Distance(),
      p.Delivery_Date(), p.Delivery_timezone()};
  // clang-format on
  std::string text;
  // The last field is followed by a TAB as well, so 23 fields give 23 TABs.
  for (const std::string& f : fields) text += f + "\t";
  return text;
}

bool IsTemplateName(const std::string& paper) {
  // A name of exactly ".fr3" fails the length test. The extension is compared in lower case, so
  // "Label.FR3" passes.
  return report::IsPlainFileName(paper) && paper.size() > 4 &&
         platform::LowerCase(paper.substr(paper.size() - 4)) == ".fr3";
}

void Gogo(int step) { LogRec(std::string(kPrintReport) + "gogo" + std::to_string(step)); }

}  // namespace

std::string TDirectPrint::PrintReport(const TWayBillPageList& pages, const std::string& printer,
                                      const std::string& paper, const std::string& directprint, bool maskLog) {
  strReportName = platform::ProgramDir() + paper;
  LogRec(std::string(kPrintReport) + "strReportName => " + strReportName);
  strExport_Printer = printer;
  LogRec(std::string(kPrintReport) + "strExport_Printer =>" + printer);
  // A name from a request stays inside the program folder.
  if (!IsTemplateName(paper)) return "Template name " + paper + " is not a .fr3 file name of the program folder.";
  std::error_code ec;
  // With the error_code overload, a failure to read the file's status is answered as "not found"
  // instead of throwing.
  if (!std::filesystem::is_regular_file(strReportName, ec)) return "Template " + paper + " not found.";
  LogRec(std::string(kPrintReport) + "strReportName got it=> " + strReportName);

  Gogo(1);
  frxUserDataSetWaybillLabel.reset();
  Gogo(2);
  // The data set holds one record per page. Its RecNo is the index that ReportGetValue uses in
  // PrintDataList.
  frxUserDataSetWaybillLabel = std::make_unique<report::UserDataSet>("WaybillDataSet", pages.Count());
  Gogo(3);
  report::Report report;
  // The callback captures this and reads PrintDataList, which Print assigns before calling
  // PrintReport.
  report.SetOnGetValue([this](const std::string& name, report::ReportValue& value) { ReportGetValue(name, value); });
  Gogo(4);
  // Loading and binding run outside the try below, so their exceptions leave Print and reach
  // ProcessCmd_DirectPrint.
  report.LoadFromFile(strReportName);
  report.BindMasterData("Masterdata1", *frxUserDataSetWaybillLabel);
  Gogo(5);

  try {
    Gogo(6);
    report.PrepareReport();
    // A barcode left empty still lets the waybill print: the log says which.
    for (report::BarcodeFailure f : report.BarcodeFailures()) {
      f.value = Logged(f.variable, f.value, maskLog);
      LogErr(kPrintReport + report::BarcodeFailureText(f));
    }
    Gogo(7);
    const std::string destination = strExport_Printer;
    Gogo(8);
    Gogo(9);
    // Any value other than exactly "N" prints, including empty text and "n". pages[0] exists
    // because Print returns early when there are no pages.
    if (directprint != "N") report.Print(destination, "QGX waybill " + pages[0].tracking_number());
    Gogo(10);
    // The page lines are logged only after preparing and printing have not thrown.
    for (int i = 0; i < pages.Count(); ++i)
      LogRec(std::string(kPrintReport) + "string_Text =>  " + PageLogText(pages[i], maskLog));
  } catch (const std::exception& e) {
    LogException(e, std::string(kPrintReport) + "Failed.");
    // The exception's text becomes the failure that Print returns.
    return e.what();
  }
  return {};
}

std::string TDirectPrint::Print(const NameValueList& params, int maxPages, bool maskLog) {
  const platform::LockGuard lock(FDirectPrint_Lock);
  PrintDataList = RequestPages(params, maxPages);
  // With no pages the report is never loaded.
  if (PrintDataList->Count() == 0) return {};
  return PrintReport(*PrintDataList, params.Values("printer"), params.Values("paper"), params.Values("directprint"),
                     maskLog);
}

void TDirectPrint::ReportGetValue(const std::string& VarName, report::ReportValue& Value) {
  // This index is valid only while the data set and PrintDataList describe the same pages, as
  // PrintReport sets them up.
  WaybillReportValue((*PrintDataList)[frxUserDataSetWaybillLabel->RecNo()], VarName, Value, common);
}

void ProcessCmd_DirectPrint(const CommandContext& ctx, NameValueList& params, NameValueList& reply) {
  // The status starts as ERROR and turns OK only when Print returns empty text.
  reply.SetValue("status", "ERROR");
  std::string failure;
  try {
    // Ended before a failure's record.
    const LogScope scope("TdmQGX_SERVICE_Core.ProcessCmd_DirectPrint()");
    // FMaxCountAddrParsing caps the number of pages, and FqbOBTmask_Flag turns log masking on.
    failure = ctx.DirectPrint().Print(params, ctx.Settings().FMaxCountAddrParsing, ctx.Settings().FqbOBTmask_Flag);
    if (failure.empty()) reply.SetValue("status", "OK");
  } catch (const std::exception& e) {
    LogException(e, "TdmQGX_SERVICE_Core.ProcessCmd_DirectPrint() Failed.");
    // After a rethrow the reply keeps status ERROR and gets no message.
    throw;
  }
  // Pages that did not print are no success: the caller learns why.
  if (!failure.empty()) reply.SetValue("message", failure);
}

}  // namespace qgx::gateway
