/*
 * The contract customer page. TKeyFilter limits what can be typed into the id and code edits, and
 * TCustomerModel presents the table's rows to the grid. The page opens TCustomerTable on show and
 * drops it on hide. SetEditing switches between browsing and editing through FEditing and
 * FInserting. Post builds a record from the edits and hands it to the table, then Reload refreshes
 * the model and selects the first row.
 */
#include "controlpanel/forms/CustomerPage.h"

#include <QAbstractTableModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "controlpanel/Package.h"
#include "controlpanel/forms/GuardedSlot.h"

namespace qgx::controlpanel {

// A key filter of an edit: a typed character passes only when allowed says
// so; backspace and the paste key always pass, and so does whatever they
// bring (a pasted text is taken as it is: the post removes its blanks).
// Keys that type nothing (arrows, Delete, Home) are not looked at.
class TKeyFilter final : public QObject {
 public:
  TKeyFilter(QObject* parent, bool (*allowed)(QChar)) : QObject(parent), FAllowed(allowed) {}

  // Returning true swallows the key press and returning false lets it through to the edit.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste) || key->key() == Qt::Key_Backspace) return false;
    // A key press may carry several characters. One disallowed character drops the whole press:
    // typing "a" in the id edit is swallowed, while "7" passes.
    for (const QChar c : key->text())
      if (!FAllowed(c)) return true;
    return false;
  }

 private:
  bool (*FAllowed)(QChar);
};

namespace {

// Only ASCII digits pass, so full-width digits are rejected.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsDigitOrLowerLetter(QChar c) { return IsDigit(c) || (c >= u'a' && c <= u'z'); }

}  // namespace

// The rows of the customer table as the grid shows them.
class TCustomerModel final : public QAbstractTableModel {
 public:
  // The page reads these rows directly, and Current hands out pointers into them. Those pointers
  // are invalid after the next SetRows.
  std::vector<TCustomerRecord> rows;

  // A model reset clears the view's current index. This is why Reload selects a row again
  // afterwards.
  void SetRows(std::vector<TCustomerRecord> r) {
    beginResetModel();
    rows = std::move(r);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  // Twelve columns, matching the twelve header labels and the cases in data.
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 12; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // clang-format off
    static const char* labels[] = {"契客代號", "契客名稱", "契客授權碼", "已驗證", "Pemoro客戶", "剩餘的一般託運單號",
                                   "剩餘的代收託運單號", "剩餘的兩岸託運單號", "剩餘的國宅託運單號", "剩餘的報值託運單號",
                                   "附註", "建檔時間"};
    // clang-format on
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 12) return {};
    return QString::fromUtf8(labels[section]);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const TCustomerRecord& r = rows.at(static_cast<std::size_t>(index.row()));
    // remain looks up a waybill type letter. A type that is missing from the map shows 0.
    auto remain = [&r](char type) {
      const auto it = r.remain.find(type);
      return QVariant::fromValue<qlonglong>(it == r.remain.end() ? 0 : it->second);
    };
    // Only 1 shows as 是. Zero and any other value show as 否.
    auto yesNo = [](int v) { return QString::fromUtf8(v == 1 ? "是" : "否"); };
    switch (index.column()) {
      case 0: return QString::fromStdString(r.customer_id);
      case 1: return QString::fromStdString(r.customer_name);
      // The grid shows the masked code, while ShowCurrent puts the plain code into the password
      // edit.
      case 2: return QString::fromStdString(MaskAuthCode(r.auth_code));
      case 3: return yesNo(r.verified);
      case 4: return yesNo(r.is_zqv_customer);
      // Columns 5 to 9 map, in header order, to the type letters A, B, C, E and G.
      case 5: return remain('A');
      case 6: return remain('B');
      case 7: return remain('C');
      case 8: return remain('E');
      case 9: return remain('G');
      case 10: return QString::fromStdString(r.memo);
      case 11: return QString::fromStdString(r.create_time);
    }
    return {};
  }
};

TCustomerPage::TCustomerPage(TdmQGX_SETUP& dm, TPanelDialogs& dialogs, QWidget* parent)
    : TPanelPage(parent), FDm(dm), FDialogs(dialogs), FModel(std::make_unique<TCustomerModel>()) {
  setObjectName("pgCustomer");
  labCustomer_Title = new QLabel(QString::fromUtf8("管理契客代號"), this);
  dbgCustomer = new QTableView(this);
  dbgCustomer->setModel(FModel.get());
  dbgCustomer->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbgCustomer->setSelectionMode(QAbstractItemView::SingleSelection);
  dbgCustomer->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbgCustomer->verticalHeader()->hide();
  dbedCustomerID = new QLineEdit(this);
  dbedCustomerID->setMaxLength(12);
  // The filter is parented to the edit and is deleted along with it.
  dbedCustomerID->installEventFilter(new TKeyFilter(dbedCustomerID, IsDigit));
  dbedCustomerName = new QLineEdit(this);
  dbedAuthCode = new QLineEdit(this);
  dbedAuthCode->setEchoMode(QLineEdit::Password);
  dbedAuthCode->installEventFilter(new TKeyFilter(dbedAuthCode, IsDigitOrLowerLetter));
  dbedMemo = new QLineEdit(this);
  dbedMemo->setMaxLength(200);
  btnInsert = new QPushButton(QString::fromUtf8("新增"), this);
  btnDelete = new QPushButton(QString::fromUtf8("刪除"), this);
  btnEdit = new QPushButton(QString::fromUtf8("編輯"), this);
  btnPost = new QPushButton(QString::fromUtf8("儲存"), this);
  btnCancel = new QPushButton(QString::fromUtf8("取消"), this);

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("契客代號"), dbedCustomerID);
  form->addRow(QString::fromUtf8("契客名稱"), dbedCustomerName);
  form->addRow(QString::fromUtf8("契客授權碼"), dbedAuthCode);
  form->addRow(QString::fromUtf8("附註"), dbedMemo);
  auto* navigator = new QHBoxLayout;
  for (QPushButton* b : {btnInsert, btnDelete, btnEdit, btnPost, btnCancel}) navigator->addWidget(b);
  navigator->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labCustomer_Title);
  layout->addWidget(dbgCustomer, 1);
  layout->addLayout(navigator);
  layout->addLayout(form);

  connect(btnInsert, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { Insert(); }));
  connect(btnDelete, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { Delete(); }));
  connect(btnEdit, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { Edit(); }));
  connect(btnPost, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { Post(); }));
  connect(btnCancel, &QPushButton::clicked, this, Guarded(this, dialogs, [this] { Cancel(); }));
  // The edits follow the grid's row only while browsing.
  connect(dbgCustomer->selectionModel(), &QItemSelectionModel::currentRowChanged, this, Guarded(this, dialogs, [this] {
            if (!FEditing) ShowCurrent();
          }));
  // The page starts in browse mode with every edit read-only.
  SetEditing(false, false);
}

TCustomerPage::~TCustomerPage() { dbgCustomer->setModel(nullptr); }

void TCustomerPage::PageShow() {
  try {
    // The table is opened on each show. On failure the error is shown and FTable stays empty, so
    // Reload, Post and Delete do nothing.
    FTable = std::make_unique<TCustomerTable>(FDm);
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());
    return;
  }
  // The page is locked only when CustomerIDReadonly is set and sandbox mode is off. Sandbox mode
  // always unlocks it.
  const bool locked = FDm.FConfigXI.ReadBool("Admin", "CustomerIDReadonly", false) && !FDm.Admin_IsSandBoxMode();
  labCustomer_Title->setText(QString::fromUtf8(locked ? "管理契客代號 (已被鎖定)" : "管理契客代號"));
  btnInsert->setVisible(!locked);
  btnDelete->setVisible(!locked);
  // A locked page still allows Edit for the name and the memo.
  dbedCustomerID->setEnabled(!locked);
  dbedAuthCode->setEnabled(!locked);
  Reload();
  dbgCustomer->setFocus();
}

void TCustomerPage::PageHide() {
  // Closing the table cancels an insert or edit: on return the edits show a
  // stored row, and a post then would store another customer's values.
  SetEditing(false, false);
  FTable.reset();
  // Emptying the model keeps no customer data on screen while the page is hidden.
  FModel->SetRows({});
}

void TCustomerPage::Reload() {
  if (!FTable) return;
  FModel->SetRows(FTable->Rows());
  dbgCustomer->resizeColumnsToContents();
  // Selecting row 0 moves the current row. ShowCurrent runs anyway so that an empty table clears
  // the edits.
  if (!FModel->rows.empty()) dbgCustomer->selectRow(0);
  ShowCurrent();
}

TCustomerRecord* TCustomerPage::Current() {
  const int row = dbgCustomer->currentIndex().row();
  // No current row, or one past the end, gives null. Callers treat that as nothing selected.
  if (row < 0 || row >= static_cast<int>(FModel->rows.size())) return nullptr;
  return &FModel->rows[static_cast<std::size_t>(row)];
}

void TCustomerPage::ShowCurrent() {
  const TCustomerRecord* r = Current();
  dbedCustomerID->setText(r ? QString::fromStdString(r->customer_id) : QString());
  dbedCustomerName->setText(r ? QString::fromStdString(r->customer_name) : QString());
  dbedAuthCode->setText(r ? QString::fromStdString(r->auth_code) : QString());
  dbedMemo->setText(r ? QString::fromStdString(r->memo) : QString());
}

void TCustomerPage::SetEditing(bool editing, bool inserting) {
  FEditing = editing;
  FInserting = inserting;
  // The id is typed only for a new customer; otherwise it is grey and skipped.
  dbedCustomerID->setReadOnly(!inserting);
  dbedCustomerID->setFocusPolicy(inserting ? Qt::StrongFocus : Qt::NoFocus);
  dbedCustomerID->setStyleSheet(inserting ? QString() : QString("background-color: rgb(216, 216, 216);"));
  // In browse mode the name, code and memo are read-only. The id edit is governed by inserting
  // alone.
  for (QLineEdit* e : {dbedCustomerName, dbedAuthCode, dbedMemo}) e->setReadOnly(!editing);
  btnPost->setEnabled(editing);
  btnCancel->setEnabled(editing);
  btnInsert->setEnabled(!editing);
  btnEdit->setEnabled(!editing);
  btnDelete->setEnabled(!editing);
  // The grid is disabled while editing, so the current row cannot change under the edits. Post
  // copies the stored record from that row.
  dbgCustomer->setEnabled(!editing);
}

void TCustomerPage::Insert() {
  SetEditing(true, true);
  for (QLineEdit* e : {dbedCustomerID, dbedCustomerName, dbedAuthCode, dbedMemo}) e->clear();
  dbedCustomerID->setFocus();
}

void TCustomerPage::Edit() {
  if (Current() == nullptr) return;  // nothing to edit in an empty table
  SetEditing(true, false);
  // Focus goes to the memo because the id edit cannot take focus unless inserting.
  dbedMemo->setFocus();
}

void TCustomerPage::Cancel() {
  SetEditing(false, false);
  ShowCurrent();
  dbgCustomer->setFocus();
}

void TCustomerPage::Post() {
  if (!FTable || !FEditing) return;
  TCustomerRecord record;
  // An edit starts from a copy of the current record, so fields not on the form (verified, remain,
  // create_time) carry over. An insert starts from a default record.
  if (!FInserting && Current() != nullptr) record = *Current();
  // When editing, the id edit is read-only, so this is the stored id.
  record.customer_id = dbedCustomerID->text().toStdString();
  record.customer_name = dbedCustomerName->text().toStdString();
  record.auth_code = dbedAuthCode->text().toStdString();
  record.memo = dbedMemo->text().toStdString();
  try {
    FTable->Post(record);
  } catch (const std::exception& e) {
    FDialogs.Error(e.what());  // the record stays in edit mode
    return;
  }
  SetEditing(false, false);
  // Reload selects row 0, not the row that was just posted.
  Reload();
  FDialogs.Information("契約客戶資料已經儲存。");
  dbgCustomer->setFocus();
}

void TCustomerPage::Delete() {
  const TCustomerRecord* r = Current();
  // With no table or an empty grid, Delete does nothing.
  if (!FTable || r == nullptr) return;
  if (!FDialogs.Question("您確定要刪除[" + r->customer_id +
                             "]這個契客資料嗎？\n\n"
                             "注意！如果您刪除這個契客資料，則隸屬於該契客的所有資料將會一併被刪除，且無法復原。",
                         true))
    return;
  // r points into the model and stays valid until Reload replaces the rows. A throw here reaches
  // Guarded.
  FTable->Delete(*r);
  Reload();
  FDialogs.Information("契約客戶資料已經被刪除。");
}

}  // namespace qgx::controlpanel
