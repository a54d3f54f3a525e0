// WaybillPrinting: the printing step as the import sees it: a list of
// waybills printed, and what it printed sent to the gateway, in two steps,
// so that the import can write down between them that the print was
// handed to the printer and what each printed waybill's form is.
#pragma once

#include <string>
#include <vector>

#include "client/WaybillUpload.h"
#include "foundation/waybill/WayBillPage.h"

namespace qgx::client {

// What a print came to: whether the list was printed, the reason when it
// was not (as its activity says it), and the texts of the message boxes
// the clerk is to see, in order.
struct TPrintOutcome {
  bool printed = false;
  std::string failure;
  std::vector<std::string> messages;
  // Once printed: the printer's job and each waybill's transfer form, as
  // it is sent now or later (print time included).
  int job = 0;
  std::vector<std::string> forms;
};

class TWaybillPrinting {
 public:
  virtual ~TWaybillPrinting() = default;
  // Prints the list; shows no box.
  virtual TPrintOutcome PrintOnly(TWayBillPageList& list) = 0;
  // Sends outcome.forms (TWaybillUpload; settled tells which are settled);
  // the box of a failure is added to outcome.messages.
  virtual void Upload(TPrintOutcome& outcome, const TFormsSettled& settled) = 0;
};

}  // namespace qgx::client
