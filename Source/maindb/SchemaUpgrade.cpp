#include "maindb/SchemaUpgrade.h"

#include <map>
#include <sstream>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/Exception.h"
#include "foundation/LogFunc.h"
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

std::vector<std::string> Names(Database& db, const char* sql) {
  std::vector<std::string> out;
  Statement st = db.Prepare(sql);
  while (st.Step()) out.push_back(st.ColumnText(0));
  return out;
}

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

// Runs the text a line at a time: the collected lines go to SQLite whenever
// a line holds ";" (what follows the last such line is not run).
void RunStatementLines(Database& db, const std::string& text, std::string& currentSql) {
  currentSql.clear();
  for (const std::string& line : Lines(text)) {
    currentSql += line + "\n";
    if (line.find(';') != std::string::npos) {
      db.Exec(currentSql);
      currentSql.clear();
    }
  }
}

}  // namespace

void UpgradeSchema(const std::string& DBLabel, Database& db, const std::string& Protocol,
                   const std::string& CreateViewSQL, const std::string& CreateTableSQL, const std::string& Tables,
                   const std::string& Version, platform::Clock& clock) {
  std::string oldVersion = "0";
  const std::string newVersion = DigitsOnly(Version);
  std::string sql;
  try {
    if (Protocol != "sqlite") throw Exception("Unsupport Database Protocol.");
    sql = "select name from sqlite_master where type='table'";
    // By lower-case name: SQLite's names ignore letter case, so an old
    // "Customer" is the "customer" that Tables lists. The value is the name
    // as the database spells it.
    std::map<std::string, std::string> tables;
    // SQLite's own tables (sqlite_sequence, sqlite_stat1) are not ours to rename.
    for (const std::string& name : Names(db, sql.c_str()))
      if (platform::LowerCase(name).rfind("sqlite_", 0) != 0) tables.emplace(platform::LowerCase(name), name);
    const auto version = tables.find("db_version");
    const bool hasVersion = version != tables.end();
    std::string recorded;
    if (hasVersion) {
      try {
        Statement st = db.Prepare("select version_str from db_version order by create_time desc");
        if (st.Step()) recorded = st.ColumnText(0);
      } catch (const std::exception&) {
        recorded.clear();
      }
    }
    oldVersion = DigitsOnly(recorded);
    if (CompareVersionNumbers(oldVersion, newVersion) >= 0) return;

    platform::sqlite::Transaction transaction(db, platform::sqlite::Transaction::Kind::Exclusive);
    sql = "select name from sqlite_master where type='view'";
    for (const std::string& view : Names(db, sql.c_str())) {
      sql = "drop view " + QuoteIdentifier(view);
      db.Exec(sql);
    }
    // Only indexes made by statements of their own: the automatic ones of
    // UNIQUE and PRIMARY KEY constraints move with their tables.
    sql = "select name from sqlite_master where type='index' and sql is not null";
    for (const std::string& index : Names(db, sql.c_str())) {
      sql = "drop index " + QuoteIdentifier(index);
      db.Exec(sql);
    }
    auto oldName = [&](const std::string& table) { return "ver_" + oldVersion + "_" + table; };
    for (const auto& [key, table] : tables) {
      if (key == "db_version") continue;
      sql = "alter table " + QuoteIdentifier(table) + " rename to " + QuoteIdentifier(oldName(table));
      db.Exec(sql);
    }
    if (hasVersion) {
      sql = "alter table " + QuoteIdentifier(version->second) + " rename to " +
            QuoteIdentifier(oldName(version->second));
      db.Exec(sql);
    }

    RunStatementLines(db, CreateTableSQL, sql);

    std::map<std::string, std::string> carried;  // by lower-case name, as for tables
    for (const std::string& line : Lines(Tables)) {
      const std::string name = platform::Trim(line);
      if (!name.empty()) carried.emplace(platform::LowerCase(name), name);
    }
    // Each new table with the old one whose rows it takes.
    std::vector<std::pair<std::string, std::string>> copyOrder;
    for (const auto& [key, table] : carried)
      if (key != "db_version" && tables.count(key)) copyOrder.emplace_back(table, tables.at(key));
    if (hasVersion) copyOrder.emplace_back("db_version", version->second);
    for (const auto& [table, old] : copyOrder) {
      sql = "select * from " + QuoteIdentifier(oldName(old));
      std::string columns;
      {
        Statement st = db.Prepare(sql);
        for (int i = 0; i < st.ColumnCount(); ++i) {
          const std::string column = st.ColumnName(i);
          if (platform::LowerCase(column) == "id") continue;
          if (!columns.empty()) columns += ", ";
          columns += QuoteIdentifier(column);
        }
      }
      sql = "insert into " + QuoteIdentifier(table) + " (" + columns + ") select " + columns + " from " +
            QuoteIdentifier(oldName(old));
      db.Exec(sql);
      sql = "drop table " + QuoteIdentifier(oldName(old));
      db.Exec(sql);
    }

    if (!CreateViewSQL.empty()) RunStatementLines(db, CreateViewSQL, sql);

    sql = "insert into db_version (version_str, create_time) values (?, ?)";
    db.Prepare(sql).Bind(1, newVersion).Bind(2, DateTimeText(clock.Now())).Run();
    transaction.Commit();
    LogRec("執行資料庫升級作業完成. (DB:" + DBLabel + ", Version:" + oldVersion + "=>" + newVersion + ")");
  } catch (const std::exception& e) {
    LogException(e, "執行資料庫升級作業失敗. (DB:" + DBLabel + ", Version:" + oldVersion + "=>" + newVersion + ") " +
                        "SQL=" + sql);
    throw Exception("執行資料庫升級作業失敗.");
  }
}

}  // namespace qgx::maindb
