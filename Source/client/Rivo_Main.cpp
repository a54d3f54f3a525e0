/*
 * Builds the client's main window, TForm4: a system page with start, stop and restart buttons and
 * an activity list, and two column pages holding the import and export settings. TForm4::Ui holds
 * all of it: the core and the objects built on it (printing, print job queue, import worker, print
 * service, system), plus pointers to the controls. ShowPage copies the core's page settings into
 * the controls and ReadPage copies them back, and each save or copy button calls ReadPage first.
 * Box toggles and move buttons change a TColumnPage model, and ShowColumns then redraws that page
 * from the model. The timer's tick runs the import, and Guard turns a std::exception thrown by an
 * action into an error box.
 */
#include "client/Rivo_Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "client/ClientCore.h"
#include "client/ClientPrinting.h"
#include "client/ClientSystem.h"
#include "client/ColumnTable.h"
#include "client/EngineReportPrinter.h"
#include "client/ImportWorker.h"
#include "client/PrintService.h"

namespace qgx::client {
namespace {

// Both overloads read the bytes as UTF-8; the string_view one passes the length explicitly because
// a view need not end in a null.
QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toStdString(); }

// Used as the TClientDialogs when the constructor is given none. ShowMessage, AskYesNo and
// ShowError block until the clerk answers; ShowNotice returns at once.
class MessageBoxDialogs final : public TClientDialogs {
 public:
  explicit MessageBoxDialogs(QWidget* parent) : parent_(parent) {}
  void ShowMessage(const std::string& text, const std::string& title) override {
    QMessageBox::information(parent_, Q(title), Q(text));
  }
  void ShowNotice(const std::string& text, const std::string& title) override {
    // The window owns the box until the clerk closes it.
    auto* box = new QMessageBox(QMessageBox::Information, Q(title), Q(text), QMessageBox::Ok, parent_);
    // Qt deletes the box when it is closed, so nothing else has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  }
  bool AskYesNo(const std::string& text) override {
    // Only the Yes button gives true; No or closing the box gives false.
    return QMessageBox::question(parent_, Q(std::string("Rivo_Lumo")), Q(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  }
  void ShowError(const std::string& text) override {
    QMessageBox::critical(parent_, Q(std::string("Rivo_Lumo")), Q(text));
  }

 private:
  QWidget* parent_;
};

// Adapts a QTimer to the TImportTimer the core drives; WireSystem reaches the QTimer through
// Timer() to connect its timeout.
class QtImportTimer final : public TImportTimer {
 public:
  explicit QtImportTimer(QObject* parent) : timer_(parent) {}
  // start() with no argument uses the interval from SetInterval, and starting an active timer
  // restarts its count.
  void SetEnabled(bool enabled) override {
    if (enabled)
      timer_.start();
    else
      timer_.stop();
  }
  bool Enabled() const override { return timer_.isActive(); }
  void SetInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
  QTimer& Timer() { return timer_; }

 private:
  QTimer timer_;
};

// N is deduced from the array, so any item table of the settings fits.
template <std::size_t N>
QComboBox* Combo(QWidget* parent, const char* name, const std::array<std::string_view, N>& items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (std::string_view item : items) combo->addItem(Q(item));
  return combo;
}

// findText gives -1 for a value that is not an item, and index -1 clears the selection, so
// ReadPage then reads back an empty text.
void SelectItem(QComboBox* combo, const std::string& value) { combo->setCurrentIndex(combo->findText(Q(value))); }

// Returns the same pointer with its own type, so a widget can be created and named in one
// expression.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// The controls of one column page: its boxes by key, its list and the
// prefix of its object names.
struct ColumnControls {
  // Set by BuildColumns; null until the page is built.
  TColumnPage* model = nullptr;
  // Keyed by column key; ShowColumns sets each check from model->IsChecked.
  std::map<std::string, QCheckBox*> boxes;
  QListWidget* list = nullptr;
};

// Members are initialised in declaration order. messageBoxes comes before dialogs, dialogs and
// timer before core, core and report before printing, and printJobs before worker and
// printService, so reordering these fields would hand out references to objects not yet built.
struct TForm4::Ui {
  QMainWindow* window;
  platform::Clock& clock;
  MessageBoxDialogs messageBoxes;
  // Refers to the given dialogs or, when none was given, to messageBoxes.
  TClientDialogs& dialogs;
  QtImportTimer timer;
  TClientCore core;
  EngineReportPrinter engine;
  // Refers to the given printer or, when none was given, to engine.
  TReportPrinter& report;
  TClientPrinting printing;
  TPrintJobQueue printJobs;
  TImportWorker worker;
  TPrintService printService;
  TClientSystem system;

  QTabWidget* tabs = nullptr;
  // System page.
  QPushButton *btnSys_Start = nullptr, *btnSys_Stop = nullptr, *btnSys_Restart = nullptr;
  QLabel* labSys_ActiveHint = nullptr;
  QTreeWidget* lvWatchActions = nullptr;
  // Import page.
  ColumnControls importPage, exportPage;
  QLineEdit *txtImportFilePath = nullptr, *txtImport_CustomerID = nullptr, *txtQGX_HOST = nullptr;
  QComboBox *cbSplit = nullptr, *cbFrequency = nullptr, *cbFileType = nullptr;
  QSpinBox *jseQGX_Port = nullptr, *jsePrint_Port = nullptr;
  QCheckBox* chkImport_Hearder = nullptr;
  // Export page.
  QLineEdit *txtExport_SenderPostCode = nullptr, *txtExport_SenderBaseCode = nullptr, *txtExport_Printer = nullptr,
            *txtExport_txtFilePath = nullptr;
  QCheckBox *chkExport_Printer = nullptr, *chkExport_txtFilePath = nullptr, *chkExport_Header = nullptr;
  QComboBox* cbExport_Paper = nullptr;

  // A null given or givenReport selects the built-in message boxes or engine printer.
  Ui(QMainWindow* w, const std::string& programDir, platform::Clock& c, TClientDialogs* given,
     TReportPrinter* givenReport)
      : window(w),
        clock(c),
        messageBoxes(w),
        dialogs(given != nullptr ? *given : messageBoxes),
        timer(w),
        core(programDir, c, dialogs, timer),
        report(givenReport != nullptr ? *givenReport : engine),
        printing(core, report),
        // A print job runs on the main thread when its posted call comes up
        // in the event loop.
        printJobs([this] {
          QMetaObject::invokeMethod(
              window, [this] { printJobs.RunQueued(); }, Qt::QueuedConnection);
        }),
        worker(core, printing, &printJobs),
        printService(core, printing, printJobs),
        system(core, printService) {}

  // Called through system.onChange, so the label and the three buttons follow the system's status
  // and flags.
  void ShowSystem() {
    labSys_ActiveHint->setText(Q(system.statusText));
    btnSys_Start->setEnabled(system.startEnabled);
    btnSys_Stop->setEnabled(system.stopEnabled);
    btnSys_Restart->setEnabled(system.restartEnabled);
  }

  // Runs an action of a button; a failure goes to the error report, as an
  // exception reaching the main loop would.
  void Guard(const std::function<void()>& action) {
    // Only std::exception is caught; any other thrown type still leaves the action.
    try {
      action();
    } catch (const std::exception& e) {
      dialogs.ShowError(e.what());
    }
  }

  // select is the row to highlight afterwards; -1, or a row past the list's end, leaves no row
  // selected.
  void ShowColumns(ColumnControls& page, int select = -1) {
    for (auto& [key, box] : page.boxes) {
      // Blocks toggled while the check is set from the model; otherwise the handler from
      // BuildColumns would call SetChecked and ShowColumns again for every box.
      const QSignalBlocker block(box);
      box->setChecked(page.model->IsChecked(key));
    }
    page.list->clear();
    for (int i = 0; i < page.model->Count(); ++i) page.list->addItem(Q(page.model->ItemText(i)));
    if (select >= 0 && select < page.list->count()) page.list->setCurrentRow(select);
    // Only the import page has the customer ID field; its background takes the disabled base
    // colour when the core does not allow editing.
    if (&page == &importPage) {
      const bool editable = core.CustomerIdEditable();
      txtImport_CustomerID->setEnabled(editable);
      QPalette palette = txtImport_CustomerID->palette();
      palette.setColor(QPalette::Base, editable ? QApplication::palette().color(QPalette::Base)
                                                : QApplication::palette().color(QPalette::Disabled, QPalette::Base));
      txtImport_CustomerID->setPalette(palette);
    }
  }

  // Rebuilds the whole list from the rows on every change.
  void ShowWatchActions() {
    lvWatchActions->clear();
    for (const TWatchAction& row : core.WatchActions().Rows())
      lvWatchActions->addTopLevelItem(new QTreeWidgetItem({Q(row.time), Q(row.kind), Q(row.text)}));
  }

  // The page values into the controls, and back.
  void ShowPage() {
    const TClientSettings& s = core.Page();
    txtImportFilePath->setText(Q(s.Import_FilePath));
    SelectItem(cbSplit, s.Split);
    SelectItem(cbFrequency, s.Frequency);
    SelectItem(cbFileType, s.FileType);
    txtImport_CustomerID->setText(Q(s.Import_CustomerID));
    txtQGX_HOST->setText(Q(s.Import_QGXHOST));
    jseQGX_Port->setValue(PortOrDefault(s.Import_QGXPORT, kDefaultQGXPort));
    jsePrint_Port->setValue(PortOrDefault(s.Import_PRINTPORT, kDefaultPrintPort));
    // Only the exact text "Y" checks a box; any other stored value leaves it unchecked.
    chkImport_Hearder->setChecked(s.Import_Hearder == "Y");
    txtExport_SenderPostCode->setText(Q(s.Export_SenderPostCode));
    txtExport_SenderBaseCode->setText(Q(s.Export_SenderBaseCode));
    chkExport_Printer->setChecked(s.Export_Printer_YN == "Y");
    txtExport_Printer->setText(Q(s.Export_Printer));
    SelectItem(cbExport_Paper, s.Export_Paper);
    chkExport_txtFilePath->setChecked(s.Export_txtFilePath_YN == "Y");
    txtExport_txtFilePath->setText(Q(s.Export_txtFilePath));
    chkExport_Header->setChecked(s.Export_Header == "Y");
    ShowColumns(importPage);
    ShowColumns(exportPage);
  }
  // Reads both pages every time, so a save on one page also takes that moment's edits of the other
  // into the page settings.
  void ReadPage() {
    TClientSettings& s = core.Page();
    s.Import_FilePath = S(txtImportFilePath->text());
    s.Split = S(cbSplit->currentText());
    s.Frequency = S(cbFrequency->currentText());
    s.FileType = S(cbFileType->currentText());
    s.Import_CustomerID = S(txtImport_CustomerID->text());
    s.Import_QGXHOST = S(txtQGX_HOST->text());
    // Ports are stored as decimal text, e.g. 8800 becomes "8800".
    s.Import_QGXPORT = std::to_string(jseQGX_Port->value());
    s.Import_PRINTPORT = std::to_string(jsePrint_Port->value());
    s.Import_Hearder = chkImport_Hearder->isChecked() ? "Y" : "N";
    s.Export_SenderPostCode = S(txtExport_SenderPostCode->text());
    s.Export_SenderBaseCode = S(txtExport_SenderBaseCode->text());
    s.Export_Printer_YN = chkExport_Printer->isChecked() ? "Y" : "N";
    s.Export_Printer = S(txtExport_Printer->text());
    s.Export_Paper = S(cbExport_Paper->currentText());
    s.Export_txtFilePath_YN = chkExport_txtFilePath->isChecked() ? "Y" : "N";
    s.Export_txtFilePath = S(txtExport_txtFilePath->text());
    s.Export_Header = chkExport_Header->isChecked() ? "Y" : "N";
  }

  // ShowPage runs even when loading failed, so the controls show whatever the core's page then
  // holds.
  void LoadSettings() {
    Guard([&] { core.LoadSettings(); });
    ShowPage();
  }

  // The window's titles over its pages.
  void BuildFrame() {
    // The page builders add their tabs to tabs, so this must run before them.
    auto* central = new QWidget(window);
    auto* outer = new QVBoxLayout(central);
    auto* titles = new QHBoxLayout;
    auto* title = Named(new QLabel(QString::fromUtf8("Quoba Gateway System API"), central), "labTitle");
    QFont big = title->font();
    // The title is six points larger than the default font, and bold.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    auto* subtitle = Named(new QLabel(QString::fromUtf8("參數控制台"), central), "labSubTitle");
    titles->addWidget(title);
    titles->addStretch();
    titles->addWidget(subtitle);
    outer->addLayout(titles);
    tabs = Named(new QTabWidget(central), "PageControl1");
    outer->addWidget(tabs);
    window->setCentralWidget(central);
  }

  // The start, stop and restart buttons, the status and the activity list.
  void BuildSystemPage() {
    // Created without a parent; addTab makes the tab widget its owner.
    auto* sys = Named(new QWidget, "tabSystem");
    auto* sysLayout = new QVBoxLayout(sys);
    auto* sysButtons = new QHBoxLayout;
    btnSys_Start = Button(sys, "btnSys_Start", "啟動");
    btnSys_Stop = Button(sys, "btnSys_Stop", "停止");
    btnSys_Restart = Button(sys, "btnSys_Restart", "重啟");
    labSys_ActiveHint = Named(new QLabel(QString::fromUtf8("停止"), sys), "labSys_ActiveHint");
    for (QPushButton* b : {btnSys_Start, btnSys_Stop, btnSys_Restart}) sysButtons->addWidget(b);
    sysButtons->addSpacing(20);
    sysButtons->addWidget(labSys_ActiveHint);
    sysButtons->addStretch();
    sysLayout->addLayout(sysButtons);
    lvWatchActions = Named(new QTreeWidget(sys), "lvWatchActions");
    lvWatchActions->setHeaderLabels(
        {QString::fromUtf8("日期時間"), QString::fromUtf8("作業"), QString::fromUtf8("內容")});
    lvWatchActions->setRootIsDecorated(false);
    // Wide enough for a time stamp and for the longest kind the client adds.
    const QFontMetrics metrics(lvWatchActions->font());
    lvWatchActions->setColumnWidth(0, metrics.horizontalAdvance(QString::fromUtf8("2025-01-01 12:00:00")) + 24);
    lvWatchActions->setColumnWidth(1, metrics.horizontalAdvance(QString::fromUtf8("開始解析收到資料 ")) + 24);
    sysLayout->addWidget(lvWatchActions);
    tabs->addTab(sys, QString::fromUtf8("系統資訊"));
    // The window starts as stopped: only Start is enabled until ShowSystem takes the system's
    // flags.
    btnSys_Stop->setEnabled(false);
    btnSys_Restart->setEnabled(false);
    btnSys_Start->setEnabled(true);
  }

  // A column page: its boxes, four to a row and only as tall as they need,
  // with the page's settings below them; beside them the list over the
  // page's height (every column of a file in view), the buttons under it.
  void BuildColumns(QWidget* page, QGridLayout* grid, ColumnControls& controls, TColumnPage& model,
                    const char* prefix) {
    // Boxes fill rows of four: n / 4 is the row and n % 4 the column, so the sixth key (n = 5)
    // goes to row 1, column 1.
    controls.model = &model;
    auto* boxes = new QGroupBox(QString::fromUtf8("欄位"), page);
    auto* boxGrid = new QGridLayout(boxes);
    int n = 0;
    for (const std::string& key : model.BoxKeys()) {
      auto* box = new QCheckBox(Q(ColumnOfKey(key)->caption), boxes);
      // Each box is named by the prefix and its key, e.g. "chkImport_" followed by the key.
      box->setObjectName(QString::fromLatin1(prefix) + Q(key));
      boxGrid->addWidget(box, n / 4, n % 4);
      controls.boxes[key] = box;
      ++n;
      // controls is captured by reference; it is a member of Ui, so it lives as long as the
      // window's connections. After a toggle, the list is redrawn with its last item selected.
      QObject::connect(box, &QCheckBox::toggled, page, [this, &controls, key](bool checked) {
        controls.model->SetChecked(key, checked);
        ShowColumns(controls, controls.model->Count() - 1);
      });
    }
    // Maximum height keeps the group at its size hint, leaving the rest of column 0 to the
    // settings form below.
    boxes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    grid->addWidget(boxes, 0, 0);
    controls.list = new QListWidget(page);
    controls.list->setMinimumWidth(200);
    // The list spans rows 0 and 1 of column 1, and row 1 takes all extra height, so the list grows
    // with the window.
    grid->addWidget(controls.list, 0, 1, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
  }
  // To the top, one up, one down, to the end: each moves the selected item
  // and selects it again.
  QHBoxLayout* MoveButtons(QWidget* page, ColumnControls& controls, std::array<const char*, 4> names) {
    auto* row = new QHBoxLayout;
    const std::array<const char*, 4> captions = {"置頂", "上移", "下移", "置底"};
    for (int i = 0; i < 4; ++i) {
      QPushButton* b = Button(page, names[i], captions[i]);
      row->addWidget(b);
      QObject::connect(b, &QPushButton::clicked, page, [this, &controls, i] {
        const int from = controls.list->currentRow();
        if (from < 0) return;
        const int last = controls.model->Count() - 1;
        const int to = i == 0 ? 0 : i == 1 ? std::max(0, from - 1) : i == 2 ? std::min(last, from + 1) : last;
        ShowColumns(controls, controls.model->Move(from, to));
      });
    }
    return row;
  }

  // A column page under way: its columns and their move buttons are built,
  // the row of the page's own buttons waits for them.
  struct PageFrame {
    QWidget* page;
    QGridLayout* grid;
    QVBoxLayout* side;
    QHBoxLayout* buttons;
  };
  // A caller adds its own buttons to the returned row and then passes the frame to AddPage, which
  // places them.
  PageFrame ColumnPage(const char* name, ColumnControls& controls, TColumnPage& model, const char* prefix,
                       const char* listName, std::array<const char*, 4> moveNames) {
    auto* page = Named(new QWidget, name);
    auto* grid = new QGridLayout(page);
    BuildColumns(page, grid, controls, model, prefix);
    controls.list->setObjectName(listName);
    auto* side = new QVBoxLayout;
    side->addLayout(MoveButtons(page, controls, moveNames));
    return {page, grid, side, new QHBoxLayout};
  }
  // The page's settings under the boxes, its buttons under the list, the
  // page under its tab.
  void AddPage(const PageFrame& frame, QFormLayout* form, const char* caption) {
    // Added after the move buttons, so the page's own buttons sit on a row under them.
    frame.side->addLayout(frame.buttons);
    // The form fills rows 1 and 2 of column 0, held to the top.
    frame.grid->addLayout(form, 1, 0, 2, 1, Qt::AlignTop);
    frame.grid->addLayout(frame.side, 2, 1);
    tabs->addTab(frame.page, QString::fromUtf8(caption));
  }

  void BuildImportPage() {
    const PageFrame frame = ColumnPage("tabImport", importPage, core.ImportColumns(), "chkImport_", "lvImport",
                                       {"chkImport_UP2", "chkImport_UP", "chkImport_Down", "chkImport_Down2"});
    QWidget* imp = frame.page;
    QPushButton* btnAddSpec = Button(imp, "btnAddSpec", "加入空格");
    QPushButton* chkImport_Clear = Button(imp, "chkImport_Clear", "清除");
    QPushButton* chkImport_Save = Button(imp, "chkImport_Save", "儲存匯入設定");
    for (QPushButton* b : {btnAddSpec, chkImport_Clear, chkImport_Save}) frame.buttons->addWidget(b);
    auto* impForm = new QFormLayout;
    txtImportFilePath = Named(new QLineEdit(imp), "txtImportFilePath");
    cbSplit = Combo(imp, "cbSplit", kSplitItems);
    cbFrequency = Combo(imp, "cbFrequency", kFrequencyItems);
    cbFileType = Combo(imp, "cbFileType", kFileTypeItems);
    txtImport_CustomerID = Named(new QLineEdit(imp), "txtImport_CustomerID");
    txtQGX_HOST = Named(new QLineEdit(imp), "txtQGX_HOST");
    jseQGX_Port = Named(new QSpinBox(imp), "jseQGX_Port");
    jsePrint_Port = Named(new QSpinBox(imp), "jsePrint_Port");
    // A QSpinBox otherwise stops at 99, below common port numbers.
    for (QSpinBox* spin : {jseQGX_Port, jsePrint_Port}) spin->setRange(0, 65535);
    chkImport_Hearder = Named(new QCheckBox(QString::fromUtf8("匯入檔案有表頭"), imp), "chkImport_Hearder");
    impForm->addRow(QString::fromUtf8("匯入資料夾"), txtImportFilePath);
    impForm->addRow(QString::fromUtf8("分隔字元"), cbSplit);
    impForm->addRow(QString::fromUtf8("匯入頻率(秒)"), cbFrequency);
    impForm->addRow(QString::fromUtf8("檔案類型"), cbFileType);
    impForm->addRow(QString::fromUtf8("契客代號"), txtImport_CustomerID);
    impForm->addRow(QString::fromUtf8("QGX 主機"), txtQGX_HOST);
    impForm->addRow(QString::fromUtf8("QGX 埠號"), jseQGX_Port);
    impForm->addRow(QString::fromUtf8("列印服務埠號"), jsePrint_Port);
    impForm->addRow(QString(), chkImport_Hearder);
    AddPage(frame, impForm, "API 匯入設定");
    // Wired only now, after all the page's controls exist.
    WireImportButtons(btnAddSpec, chkImport_Clear, chkImport_Save);
  }

  void BuildExportPage() {
    const PageFrame frame = ColumnPage("tabExport", exportPage, core.ExportColumns(), "chkExport_", "lvExport",
                                       {"btnExport_UP2", "chkExport_UP", "chkExport_Down", "chkExport_Down2"});
    QWidget* exp = frame.page;
    QPushButton* btnExport_Copy = Button(exp, "btnExport_Copy", "複製匯入欄位");
    QPushButton* btnExport_Save = Button(exp, "btnExport_Save", "儲存匯出設定");
    for (QPushButton* b : {btnExport_Copy, btnExport_Save}) frame.buttons->addWidget(b);
    auto* expForm = new QFormLayout;
    txtExport_SenderPostCode = Named(new QLineEdit(exp), "txtExport_SenderPostCode");
    txtExport_SenderBaseCode = Named(new QLineEdit(exp), "txtExport_SenderBaseCode");
    chkExport_Printer = Named(new QCheckBox(QString::fromUtf8("列印託運單"), exp), "chkExport_Printer");
    txtExport_Printer = Named(new QLineEdit(exp), "txtExport_Printer");
    cbExport_Paper = Combo(exp, "cbExport_Paper", kPaperItems);
    chkExport_txtFilePath = Named(new QCheckBox(QString::fromUtf8("匯出文字檔"), exp), "chkExport_txtFilePath");
    txtExport_txtFilePath = Named(new QLineEdit(exp), "txtExport_txtFilePath");
    chkExport_Header = Named(new QCheckBox(QString::fromUtf8("匯出檔案有表頭"), exp), "chkExport_Header");
    expForm->addRow(QString::fromUtf8("寄件人五碼"), txtExport_SenderPostCode);
    expForm->addRow(QString::fromUtf8("寄件人轉運站碼"), txtExport_SenderBaseCode);
    expForm->addRow(QString(), chkExport_Printer);
    expForm->addRow(QString::fromUtf8("印表機"), txtExport_Printer);
    expForm->addRow(QString::fromUtf8("紙張"), cbExport_Paper);
    expForm->addRow(QString(), chkExport_txtFilePath);
    expForm->addRow(QString::fromUtf8("匯出資料夾"), txtExport_txtFilePath);
    expForm->addRow(QString(), chkExport_Header);
    AddPage(frame, expForm, "API 匯出設定");
    WireExportButtons(btnExport_Copy, btnExport_Save);
  }

  // A new blank item is selected at the end of the list.
  void WireImportButtons(QPushButton* addSpec, QPushButton* clear, QPushButton* save) {
    QObject::connect(addSpec, &QPushButton::clicked, window, [this] {
      core.ImportColumns().AddSpec();
      ShowColumns(importPage, core.ImportColumns().Count() - 1);
    });
    QObject::connect(clear, &QPushButton::clicked, window, [this] {
      core.ImportColumns().Clear();
      ShowColumns(importPage);
    });
    // ReadPage runs before SaveImportPage so the core saves what is on screen; ReadPage itself is
    // outside Guard.
    QObject::connect(save, &QPushButton::clicked, window, [this] {
      ReadPage();
      Guard([this] { core.SaveImportPage(); });
    });
  }

  void WireExportButtons(QPushButton* copy, QPushButton* save) {
    QObject::connect(save, &QPushButton::clicked, window, [this] {
      ReadPage();
      Guard([this] { core.SaveExportPage(); });
    });
    // The export list is redrawn even when the copy failed.
    QObject::connect(copy, &QPushButton::clicked, window, [this] {
      ReadPage();
      Guard([this] { core.CopyImportColumns(); });
      ShowColumns(exportPage);
    });
  }

  // The activity list and the system page follow the core; the timer runs
  // the import; the system page's buttons start, stop and restart.
  void WireSystem() {
    // Three callbacks keep the screen in step: activity rows redraw the list, system changes
    // redraw the system page, and a stopped import is reported to the system.
    core.WatchActions().SetOnChange([this] { ShowWatchActions(); });
    system.onChange = [this] { ShowSystem(); };
    worker.onImportStopped = [this] { system.ImportStopped(); };
    // Each tick imports inside Guard, so a failed import shows an error box rather than leaving
    // the slot with an exception.
    QObject::connect(&timer.Timer(), &QTimer::timeout, window,
                     [this] { Guard([this] { worker.ImportNewestFile(); }); });
    QObject::connect(btnSys_Start, &QPushButton::clicked, window, [this] { Start(); });
    QObject::connect(btnSys_Stop, &QPushButton::clicked, window, [this] { Guard([this] { system.StopSystem(); }); });
    // ShowPage runs after the restart even when it failed.
    QObject::connect(btnSys_Restart, &QPushButton::clicked, window, [this] {
      Guard([this] { system.Restart(); });
      ShowPage();
    });
  }

  // Shared by the Start button and the autostart argument; the page is redrawn afterwards, even
  // when starting failed.
  void Start() {
    Guard([this] { system.StartSystem(); });
    ShowPage();
  }
};

// Order matters: tabs exist before pages, controls before wiring, and settings are loaded into the
// built controls before any autostart.
TForm4::TForm4(const std::string& programDir, const std::vector<std::string>& arguments, platform::Clock& clock,
               TClientDialogs* dialogs, TReportPrinter* report)
    : ui_(std::make_unique<Ui>(this, programDir, clock, dialogs, report)) {
  setObjectName("Form4");
  setWindowTitle(QString::fromUtf8("Quoba Gateway System Plus  (Ver. 1.3.8.2)"));
  ui_->BuildFrame();
  ui_->BuildSystemPage();
  ui_->BuildImportPage();
  ui_->BuildExportPage();
  ui_->WireSystem();
  ui_->tabs->setCurrentIndex(0);
  ui_->LoadSettings();
  // The match ignores case, and each matching argument calls Start once more.
  for (const std::string& argument : arguments)
    if (QString::fromStdString(argument).compare("autostart", Qt::CaseInsensitive) == 0) ui_->Start();
  resize(980, 640);
}

// Defined here, where Ui is complete, because unique_ptr needs the full type to delete it.
TForm4::~TForm4() = default;

// Give access to the Ui's core and import worker, which the window owns.
TClientCore& TForm4::Core() { return ui_->core; }
TImportWorker& TForm4::Worker() { return ui_->worker; }

}  // namespace qgx::client
