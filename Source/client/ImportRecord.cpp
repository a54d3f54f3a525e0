/*
 * Keeps the import's progress in an SQLite file in the program folder. A taken_file row per order
 * file holds its paths, its export start and its stage; a taken_order row per numbered line holds
 * its page, export end, printed form and settled flag. Each change of several rows runs in one
 * transaction, so a crash leaves a step either wholly done or not begun. record_owner names the
 * live process that opened the record, and only that owner's object deletes the row. Unfinished
 * lets a restart resume files whose stage is below Done.
 */
#include "client/ImportRecord.h"

#include "platform/Process.h"

namespace qgx::client {
namespace sql = platform::sqlite;
namespace {

// export_end -1 marks a line not yet exported. The check on id allows only one owner row.
constexpr char kSchema[] =
    "create table if not exists taken_file (id integer primary key, found text not null, working text not null, "
    "archived text not null, export_file text not null, export_start integer not null, stage integer not null, "
    "print_job integer not null default 0);"
    "create table if not exists taken_order (file_id integer not null, line integer not null, page text not null, "
    "export_end integer not null default -1, form text, settled integer not null default 0, "
    "primary key (file_id, line)) without rowid;"
    "create table if not exists record_owner (id integer primary key check (id = 1), pid integer not null);";

// Done files are kept for a while (a look at what was done), then pruned.
constexpr int kDoneFilesKept = 200;

// The column indexes follow the select list of kFileColumns.
TRecordedFile FileOfRow(sql::Statement& s) {
  TRecordedFile f;
  f.id = s.ColumnInt64(0);
  f.found = s.ColumnText(1);
  f.working = s.ColumnText(2);
  f.archived = s.ColumnText(3);
  f.exportFile = s.ColumnText(4);
  f.exportStart = s.ColumnInt64(5);
  f.stage = static_cast<TFileStage>(s.ColumnInt64(6));
  f.printJob = static_cast<int>(s.ColumnInt64(7));
  return f;
}

// The trailing space lets a where clause be appended directly.
constexpr char kFileColumns[] =
    "select id, found, working, archived, export_file, export_start, stage, print_job from taken_file ";

}  // namespace

// The path is programDir with the file name appended, so programDir must end with a separator.
TImportRecord::TImportRecord(const std::string& programDir) : path_(programDir + "API_Import.sqlite") {
  db_ = sql::Database::Open(path_, sql::OpenMode::ReadWriteCreate);
  // A checkpoint (two syncs) every few thousand pages rather than every
  // thousand: a large file's commits seldom wait for one.
  db_.Exec("pragma journal_mode=WAL; pragma synchronous=NORMAL; pragma wal_autocheckpoint=4000;");
  db_.Exec(kSchema);
  // The owner's row goes with its object; one left by a program that died
  // names a process that no longer runs.
  sql::Transaction t(db_);
  sql::Statement owner = db_.Prepare("select pid from record_owner where id = 1");
  const int self = platform::CurrentProcessId();
  if (owner.Step()) {
    const int pid = static_cast<int>(owner.ColumnInt64(0));
    // When this process or another live one is named, the transaction ends without Commit and
    // owner_ stays false, so the destructor leaves the row alone.
    if (pid == self || platform::ProcessIsAlive(pid)) return;
  }
  owner.Reset();
  // insert or replace takes over a row left behind by a process that has ended.
  db_.Prepare("insert or replace into record_owner (id, pid) values (1, ?1)").Bind(1, self).Run();
  t.Commit();
  owner_ = true;
}

TImportRecord::~TImportRecord() {
  if (!owner_) return;
  try {
    // Errors are swallowed because a destructor must not raise.
    db_.Prepare("delete from record_owner where id = 1").Run();
  } catch (const sql::SqliteError&) {
    // The next program finds the row of a process that has ended.
  }
}

std::vector<TRecordedFile> TImportRecord::Unfinished() {
  // Relies on every unfinished stage numbering below Done; ordering by id resumes files in the
  // order they were taken.
  sql::Statement s = db_.PrepareCached(std::string(kFileColumns) + "where stage < ?1 order by id");
  s.Bind(1, static_cast<int>(TFileStage::Done));
  std::vector<TRecordedFile> files;
  while (s.Step()) files.push_back(FileOfRow(s));
  return files;
}

std::optional<TRecordedFile> TImportRecord::File(std::int64_t id) {
  sql::Statement s = db_.PrepareCached(std::string(kFileColumns) + "where id = ?1");
  s.Bind(1, id);
  // nullopt for an id never given or already pruned or forgotten.
  if (!s.Step()) return std::nullopt;
  return FileOfRow(s);
}

// f.id and f.stage are ignored: every new row starts at Taking, and the id comes from SQLite.
std::int64_t TImportRecord::BeginTake(const TRecordedFile& f) {
  sql::Transaction t(db_);
  db_.PrepareCached(
         "insert into taken_file (found, working, archived, export_file, export_start, stage) "
         "values (?1, ?2, ?3, ?4, ?5, ?6)")
      .Bind(1, f.found)
      .Bind(2, f.working)
      .Bind(3, f.archived)
      .Bind(4, f.exportFile)
      .Bind(5, f.exportStart)
      .Bind(6, static_cast<int>(TFileStage::Taking))
      .Run();
  const std::int64_t id = db_.LastInsertRowId();
  // Done files are pruned by id distance, not by count: a new id of 350 removes the Done files
  // with ids up to 150. Their orders go first so none is left without its file.
  db_.PrepareCached(
         "delete from taken_order where file_id in (select id from taken_file where stage = ?1 and id <= ?2)")
      .Bind(1, static_cast<int>(TFileStage::Done))
      .Bind(2, id - kDoneFilesKept)
      .Run();
  db_.PrepareCached("delete from taken_file where stage = ?1 and id <= ?2")
      .Bind(1, static_cast<int>(TFileStage::Done))
      .Bind(2, id - kDoneFilesKept)
      .Run();
  t.Commit();
  return id;
}

// Orders are deleted before their file, in one transaction, so a crash leaves neither half.
void TImportRecord::Forget(std::int64_t id) {
  sql::Transaction t(db_);
  db_.PrepareCached("delete from taken_order where file_id = ?1").Bind(1, id).Run();
  db_.PrepareCached("delete from taken_file where id = ?1").Bind(1, id).Run();
  t.Commit();
}

// Has no transaction of its own; called from Exported, it joins that transaction.
void TImportRecord::SetStage(std::int64_t id, TFileStage stage) {
  db_.PrepareCached("update taken_file set stage = ?2 where id = ?1")
      .Bind(1, id)
      .Bind(2, static_cast<int>(stage))
      .Run();
}

std::vector<TRecordedOrder> TImportRecord::Orders(std::int64_t id) {
  sql::Statement s = db_.PrepareCached(
      "select line, page, export_end, form, settled from taken_order where file_id = ?1 order by line");
  s.Bind(1, id);
  std::vector<TRecordedOrder> orders;
  while (s.Step())
    orders.push_back({static_cast<int>(s.ColumnInt64(0)), s.ColumnText(1), s.ColumnInt64(2),
                      s.ColumnTextOrNull(3).value_or(""), s.ColumnInt64(4) != 0});
  return orders;
}

void TImportRecord::Numbered(std::int64_t id, int line, const std::string& page,
                             std::optional<std::pair<int, std::int64_t>> exported) {
  sql::Transaction t(db_);
  // The earlier line's export end and the new line are committed together, so the record never
  // holds one without the other.
  if (exported) RecordExportEnd(id, exported->first, exported->second);
  // Taking a line again resets its export_end, form and settled to their defaults.
  db_.PrepareCached("insert or replace into taken_order (file_id, line, page) values (?1, ?2, ?3)")
      .Bind(1, id)
      .Bind(2, line)
      .Bind(3, page)
      .Run();
  t.Commit();
}

void TImportRecord::Exported(std::int64_t id, int line, std::int64_t exportEnd, std::optional<TFileStage> stage) {
  sql::Transaction t(db_);
  RecordExportEnd(id, line, exportEnd);
  if (stage) SetStage(id, *stage);
  t.Commit();
}

void TImportRecord::RecordExportEnd(std::int64_t id, int line, std::int64_t exportEnd) {
  db_.PrepareCached("update taken_order set export_end = ?3 where file_id = ?1 and line = ?2")
      .Bind(1, id)
      .Bind(2, line)
      .Bind(3, exportEnd)
      .Run();
}

// The forms, the Printed stage and the job id are committed together.
void TImportRecord::Printed(std::int64_t id, const std::vector<std::pair<int, std::string>>& forms, int job) {
  sql::Transaction t(db_);
  sql::Statement s = db_.PrepareCached("update taken_order set form = ?3 where file_id = ?1 and line = ?2");
  for (const auto& [line, form] : forms) s.Bind(1, id).Bind(2, line).Bind(3, form).Run();
  db_.PrepareCached("update taken_file set stage = ?2, print_job = ?3 where id = ?1")
      .Bind(1, id)
      .Bind(2, static_cast<int>(TFileStage::Printed))
      .Bind(3, job)
      .Run();
  t.Commit();
}

void TImportRecord::Settled(std::int64_t id, const std::vector<int>& lines) {
  // An empty list opens no transaction at all.
  if (lines.empty()) return;
  sql::Transaction t(db_);
  sql::Statement s = db_.PrepareCached("update taken_order set settled = 1 where file_id = ?1 and line = ?2");
  for (int line : lines) s.Bind(1, id).Bind(2, line).Run();
  t.Commit();
}

}  // namespace qgx::client
