#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Morvane
{
  namespace DevHost
  {
    class SQLiteDatabase;

    // One prepared statement, values bound by position (from 1); never text pasted into SQL.
    // Owned by the database's cache: valid until the database closes. Not thread-safe: the
    // caller holds the archive's lock.
    class SQLiteStatement
    {
    public:
      SQLiteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
      ~SQLiteStatement();

      SQLiteStatement(const SQLiteStatement&) = delete;
      SQLiteStatement& operator=(const SQLiteStatement&) = delete;

      // Clears bindings and rewinds; returns *this for chaining.
      SQLiteStatement& Reset();

      SQLiteStatement& Bind(int index, const std::string& value);
      SQLiteStatement& Bind(int index, int64_t value);

      // True while a row is available. Throws MorvaneException(ErrorCode_SQLiteCannotStep).
      bool Step();

      // Steps until done (statements without rows).
      void Run();

      std::string ColumnText(int index) const;
      int64_t ColumnInt64(int index) const;
      bool ColumnIsNull(int index) const;

    private:
      sqlite3* db_;
      sqlite3_stmt* statement_;
    };

    // An SQLite connection in WAL mode with foreign keys enforced and a cache of prepared
    // statements keyed by their SQL text. Not thread-safe: serialize every use.
    class SQLiteDatabase
    {
    public:
      // Throws MorvaneException(ErrorCode_SQLiteCannotOpen).
      explicit SQLiteDatabase(const std::string& path);
      ~SQLiteDatabase();

      SQLiteDatabase(const SQLiteDatabase&) = delete;
      SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

      // Runs SQL without parameters (schema, pragmas, transactions).
      void Execute(const std::string& sql);

      // The cached statement for this SQL text, reset and ready to bind.
      SQLiteStatement& Prepare(const std::string& sql);

      // A statement of its own, for SQL that varies from call to call (find queries).
      std::unique_ptr<SQLiteStatement> PrepareUncached(const std::string& sql);

      int64_t GetLastInsertRowId() const;

      sqlite3* GetHandle() { return db_; }

    private:
      sqlite3* db_;
      std::map<std::string, std::unique_ptr<SQLiteStatement>> statements_;
    };

    // BEGIN IMMEDIATE ... COMMIT; rolls back when destroyed without Commit.
    class SQLiteTransaction
    {
    public:
      explicit SQLiteTransaction(SQLiteDatabase& db);
      ~SQLiteTransaction();
      void Commit();

    private:
      SQLiteDatabase& db_;
      bool done_;
    };

    // BEGIN ... ROLLBACK around a run of reads: one snapshot and one lock for all of them, rather
    // than a lock taken and released by every statement. Changes nothing, so it never commits.
    class SQLiteReadTransaction
    {
    public:
      explicit SQLiteReadTransaction(SQLiteDatabase& db);
      ~SQLiteReadTransaction();

      SQLiteReadTransaction(const SQLiteReadTransaction&) = delete;
      SQLiteReadTransaction& operator=(const SQLiteReadTransaction&) = delete;

    private:
      SQLiteDatabase& db_;
    };
  }
}
