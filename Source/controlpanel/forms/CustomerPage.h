// CustomerPage: the page pgCustomer "契客代號": the grid of contract
// customers (a QTableView over TCustomerTable's rows, codes masked), the
// edits of the current customer and the navigator's insert, delete, edit,
// post and cancel.
#pragma once

#include <memory>
#include <vector>

#include "controlpanel/CustomerTable.h"
#include "controlpanel/PanelDialogs.h"
#include "controlpanel/forms/PanelPage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qgx::controlpanel {

class TCustomerModel;

class TCustomerPage final : public TPanelPage {
 public:
  TCustomerPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent = nullptr);
  ~TCustomerPage() override;

  void PageShow() override;
  void PageHide() override;
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  QLabel* labCustomer_Title;
  QTableView* dbgCustomer;
  QLineEdit* dbedCustomerID;
  QLineEdit* dbedCustomerName;
  QLineEdit* dbedAuthCode;
  QLineEdit* dbedMemo;
  QPushButton* btnInsert;
  QPushButton* btnDelete;
  QPushButton* btnEdit;
  QPushButton* btnPost;
  QPushButton* btnCancel;

 private:
  void Reload();
  void ShowCurrent();
  void SetEditing(bool editing, bool inserting);
  TCustomerRecord* Current();

  TdmQGX_SETUP& FDm;
  TPanelDialogs& FDialogs;
  std::unique_ptr<TCustomerTable> FTable;
  std::unique_ptr<TCustomerModel> FModel;
  bool FEditing = false;
  bool FInserting = false;
};

}  // namespace qgx::controlpanel
