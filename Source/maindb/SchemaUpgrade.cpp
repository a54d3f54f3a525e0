#include "maindb/SchemaUpgrade.h"

#include <map>
#include <sstream>
#include <vector>

#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/log/LogFunc.h"
#include "platform/Text.h"

namespace qgx::maindb {

using platform::sqlite::Database;
using platform::sqlite::Statement;

std::string DigitsOnly(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out.empty() ? "0" : out;
}

int CompareVersionNumbers(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string QuoteIdentifier(std::string_view name) {
  if (name.empty()) throw Exception("empty SQL name");
  std::string out = "\"";
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) throw Exception("SQL name with a control character");
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The upgrade's statements on db, each remembered as it begins, so that a
// failure's log line names the statement that failed (or, for a failure
// between statements, the one before it).
class StatementRun {
 public:
  explicit StatementRun(Database& db) : db_(db) {}

  void Exec(std::string sql) {
    last_ = std::move(sql);
    db_.Exec(last_);
  }
  Statement Prepare(std::string sql) {
    last_ = std::move(sql);
    return db_.Prepare(last_);
  }
  // The first column of every row.
  std::vector<std::string> Names(std::string sql) {
    std::vector<std::string> out;
    Statement st = Prepare(std::move(sql));
    while (st.Step()) out.push_back(st.ColumnText(0));
    return out;
  }
  // Runs the text a line at a time: the collected lines go to SQLite
  // whenever a line holds ";" (what follows the last such line is not run).
  void StatementLines(const std::string& text) {
    last_.clear();
    for (const std::string& line : Lines(text)) {
      last_ += line + "\n";
      if (line.find(';') != std::string::npos) {
        db_.Exec(last_);
        last_.clear();
      }
    }
  }
  const std::string& Last() const { return last_; }

 private:
  Database& db_;
  std::string last_;
};

// Names by lower-case name (SQLite's names ignore letter case, so an old
// "Customer" is the "customer" that Tables lists), each as the database or
// the list spells it.
using NameMap = std::map<std::string, std::string>;

// The database's own tables; SQLite's (sqlite_sequence, sqlite_stat1) are
// not ours to rename.
NameMap TablesOf(StatementRun& run) {
  NameMap tables;
  for (const std::string& name : run.Names("select name from sqlite_master where type='table'"))
    if (platform::LowerCase(name).rfind("sqlite_", 0) != 0) tables.emplace(platform::LowerCase(name), name);
  return tables;
}

// The newest version db_version records, as digits; "0" when none.
std::string RecordedVersion(Database& db, bool hasVersionTable) {
  std::string recorded;
  if (hasVersionTable) {
    try {
      Statement st = db.Prepare("select version_str from db_version order by create_time desc");
      if (st.Step()) recorded = st.ColumnText(0);
    } catch (const std::exception&) {
      recorded.clear();
    }
  }
  return DigitsOnly(recorded);
}

// Only indexes made by statements of their own: the automatic ones of
// UNIQUE and PRIMARY KEY constraints move with their tables.
void DropViewsAndIndexes(StatementRun& run) {
  for (const std::string& view : run.Names("select name from sqlite_master where type='view'"))
    run.Exec("drop view " + QuoteIdentifier(view));
  for (const std::string& index : run.Names("select name from sqlite_master where type='index' and sql is not null"))
    run.Exec("drop index " + QuoteIdentifier(index));
}

// Each new table with the old one whose rows it takes: the listed tables
// the database had, db_version last.
std::vector<std::pair<std::string, std::string>> CopyOrder(const NameMap& tables, const std::string& listed,
                                                           const NameMap::const_iterator version) {
  NameMap carried;
  for (const std::string& line : Lines(listed)) {
    const std::string name = platform::Trim(line);
    if (!name.empty()) carried.emplace(platform::LowerCase(name), name);
  }
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& [key, table] : carried)
    if (key != "db_version" && tables.count(key)) order.emplace_back(table, tables.at(key));
  if (version != tables.end()) order.emplace_back("db_version", version->second);
  return order;
}

// The rows of the old table (its id column aside) into the new one, then
// the old table dropped.
void CopyRowsBack(StatementRun& run, const std::string& table, const std::string& oldTable) {
  std::string columns;
  {
    Statement st = run.Prepare("select * from " + QuoteIdentifier(oldTable));
    for (int i = 0; i < st.ColumnCount(); ++i) {
      const std::string column = st.ColumnName(i);
      if (platform::LowerCase(column) == "id") continue;
      if (!columns.empty()) columns += ", ";
      columns += QuoteIdentifier(column);
    }
  }
  run.Exec("insert into " + QuoteIdentifier(table) + " (" + columns + ") select " + columns + " from " +
           QuoteIdentifier(oldTable));
  run.Exec("drop table " + QuoteIdentifier(oldTable));
}

}  // namespace

void UpgradeSchema(const std::string& DBLabel, Database& db, const std::string& Protocol,
                   const std::string& CreateViewSQL, const std::string& CreateTableSQL, const std::string& Tables,
                   const std::string& Version, platform::Clock& clock) {
  std::string oldVersion = "0";
  const std::string newVersion = DigitsOnly(Version);
  StatementRun run(db);
  try {
    if (Protocol != "sqlite") throw Exception("Unsupport Database Protocol.");
    const NameMap tables = TablesOf(run);
    const auto version = tables.find("db_version");
    oldVersion = RecordedVersion(db, version != tables.end());
    if (CompareVersionNumbers(oldVersion, newVersion) >= 0) return;

    platform::sqlite::Transaction transaction(db, platform::sqlite::Transaction::Kind::Exclusive);
    DropViewsAndIndexes(run);
    // Every old table aside under its version's name, db_version last.
    auto oldName = [&](const std::string& table) { return "ver_" + oldVersion + "_" + table; };
    for (const auto& [key, table] : tables)
      if (key != "db_version")
        run.Exec("alter table " + QuoteIdentifier(table) + " rename to " + QuoteIdentifier(oldName(table)));
    if (version != tables.end())
      run.Exec("alter table " + QuoteIdentifier(version->second) + " rename to " +
               QuoteIdentifier(oldName(version->second)));

    run.StatementLines(CreateTableSQL);
    for (const auto& [table, old] : CopyOrder(tables, Tables, version)) CopyRowsBack(run, table, oldName(old));
    if (!CreateViewSQL.empty()) run.StatementLines(CreateViewSQL);

    run.Prepare("insert into db_version (version_str, create_time) values (?, ?)")
        .Bind(1, newVersion)
        .Bind(2, DateTimeText(clock.Now()))
        .Run();
    transaction.Commit();
    LogRec("執行資料庫升級作業完成. (DB:" + DBLabel + ", Version:" + oldVersion + "=>" + newVersion + ")");
  } catch (const std::exception& e) {
    LogException(e, "執行資料庫升級作業失敗. (DB:" + DBLabel + ", Version:" + oldVersion + "=>" + newVersion + ") " +
                        "SQL=" + run.Last());
    throw Exception("執行資料庫升級作業失敗.");
  }
}

}  // namespace qgx::maindb
