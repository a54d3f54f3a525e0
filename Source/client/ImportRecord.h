// ImportRecord: how far each taken order file got, written down in the
// program folder (API_Import.sqlite) as the import goes, so that a start
// after a crash, a stop or a lost gateway finishes the file from there:
// the file taken (its three names and the export file), the tracking
// number and the made waybill of each order, the end of the export file
// after each order's line, the print handed to the printer with the form
// of each printed waybill, and each form settled (sent, refused, kept for
// later or set aside; on record a batch at a time, so a crash sends up to
// a batch again).
//
// A step is recorded after it is done and, where its result decides what
// follows, before the next step starts: an order's number is on record
// before its export line is written, so that a crash between the two never
// gives the order a second number. The database runs in WAL mode with
// synchronous=NORMAL: a commit is one write to the log, kept through a
// crash of the program (the machine's own crash may lose the last commits,
// never the file's consistency).
//
// Belongs to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sqlite.h"

namespace qgx::client {

// How far a taken file got; each stage includes the ones before it.
enum class TFileStage : int {
  Taking = 0,    // recorded, the move into bak/ under its working name under way
  Taken = 1,     // in bak/ under its working name; orders being numbered and exported
  Read = 2,      // every order numbered and exported
  Archived = 3,  // under its archive name
  Printed = 4,   // the print handed to the printer, the forms on record
  Done = 5,      // every form settled, or nothing to print
};

struct TRecordedFile {
  std::int64_t id = 0;
  std::string found, working, archived, exportFile;
  // The export file's size before the file's first line; -1 when it did
  // not exist.
  std::int64_t exportStart = -1;
  TFileStage stage = TFileStage::Taking;
  int printJob = 0;
};

struct TRecordedOrder {
  int line = 0;                 // data line, from 1
  std::string page;             // WaybillPageText of the numbered waybill
  std::int64_t exportEnd = -1;  // the export file's size after its line; -1 before
  std::string form;             // its transfer form once printed
  bool settled = false;         // the form sent, refused, kept or set aside
};

class TImportRecord {
 public:
  // programDir: the program folder with a trailing "/". Opens (creates)
  // the database; raises platform::sqlite::SqliteError when it cannot.
  explicit TImportRecord(const std::string& programDir);
  // Gives the record up for the next program (or object) that opens it.
  ~TImportRecord();
  TImportRecord(const TImportRecord&) = delete;
  TImportRecord& operator=(const TImportRecord&) = delete;

  const std::string& Path() const { return path_; }
  // Whether this object works the record: no other live one, in this
  // process or another, had it first. Two programs on one program folder
  // would otherwise carry on each other's files while they are worked.
  bool Owner() const { return owner_; }

  // Files not yet done, the oldest first.
  std::vector<TRecordedFile> Unfinished();
  std::optional<TRecordedFile> File(std::int64_t id);
  // A file about to be taken: its id.
  std::int64_t BeginTake(const TRecordedFile& file);
  // A file that was not taken after all leaves the record.
  void Forget(std::int64_t id);
  void SetStage(std::int64_t id, TFileStage stage);

  std::vector<TRecordedOrder> Orders(std::int64_t id);
  // Order line numbered and made into page; together with it, the export
  // end of the line before, when given.
  void Numbered(std::int64_t id, int line, const std::string& page,
                std::optional<std::pair<int, std::int64_t>> exported);
  // The export end of a line; with a stage, the file's stage in the same commit.
  void Exported(std::int64_t id, int line, std::int64_t exportEnd, std::optional<TFileStage> stage = std::nullopt);
  // The print handed to job: each line's form, and the stage Printed.
  void Printed(std::int64_t id, const std::vector<std::pair<int, std::string>>& forms, int job);
  void Settled(std::int64_t id, const std::vector<int>& lines);

 private:
  void RecordExportEnd(std::int64_t id, int line, std::int64_t exportEnd);

  std::string path_;
  platform::sqlite::Database db_;
  bool owner_ = false;
};

}  // namespace qgx::client
