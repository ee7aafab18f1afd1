/*
 * Wraps the SQLite C interface so that failures to open, prepare, bind or step surface as
 * MorvaneException, and handles are released by destructors. The database opens the connection and
 * hands out statements, which the caller binds, steps and reads column by column. Transactions are
 * scope objects that send their SQL through Execute, so they hold a reference to the database and
 * must end before it does.
 */
#include "Archive/SQLiteDatabase.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <sqlite3.h>

namespace Morvane
{
  namespace DevHost
  {
    SQLiteStatement::~SQLiteStatement()
    {
      sqlite3_finalize(statement_);
    }

    SQLiteStatement& SQLiteStatement::Reset()
    {
      sqlite3_reset(statement_);
      // sqlite3_reset keeps the old bindings, so without this call a parameter left unbound would
      // carry the value of the previous use.
      sqlite3_clear_bindings(statement_);
      return *this;
    }

    SQLiteStatement& SQLiteStatement::Bind(int index, const std::string& value)
    {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may be a temporary. Binding fails
      // on a statement that was stepped and not reset.
      if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT) != SQLITE_OK)
      {
        throw MorvaneException(ErrorCode_SQLiteBindOutOfRange, sqlite3_errmsg(db_));
      }
      return *this;
    }

    SQLiteStatement& SQLiteStatement::Bind(int index, int64_t value)
    {
      if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
      {
        throw MorvaneException(ErrorCode_SQLiteBindOutOfRange, sqlite3_errmsg(db_));
      }
      return *this;
    }

    bool SQLiteStatement::Step()
    {
      const int status = sqlite3_step(statement_);
      if (status == SQLITE_ROW)
      {
        return true;
      }
      if (status == SQLITE_DONE)
      {
        return false;
      }
      // The message is copied first because a later SQLite call may overwrite it; the reset then
      // ends the failed execution.
      const std::string message = sqlite3_errmsg(db_);
      sqlite3_reset(statement_);
      throw MorvaneException(ErrorCode_SQLiteCannotStep, message);
    }

    void SQLiteStatement::Run()
    {
      while (Step())
      {
      }
    }

    std::string SQLiteStatement::ColumnText(int index) const
    {
      // Text is fetched before its size, since the fetch may convert the value and change its byte
      // count. NULL gives an empty string, so ColumnIsNull is needed to tell the two apart.
      const unsigned char* text = sqlite3_column_text(statement_, index);
      const int size = sqlite3_column_bytes(statement_, index);
      return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    }

    int64_t SQLiteStatement::ColumnInt64(int index) const
    {
      return sqlite3_column_int64(statement_, index);
    }

    bool SQLiteStatement::ColumnIsNull(int index) const
    {
      return sqlite3_column_type(statement_, index) == SQLITE_NULL;
    }

    SQLiteDatabase::SQLiteDatabase(const std::string& path) : db_(nullptr)
    {
      if (sqlite3_open_v2(path.c_str(), &db_,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr) != SQLITE_OK)
      {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw MorvaneException(ErrorCode_SQLiteCannotOpen, path + ": " + message);
      }
      sqlite3_busy_timeout(db_, 5000);
      Execute("PRAGMA journal_mode=WAL");
      Execute("PRAGMA synchronous=NORMAL");
      Execute("PRAGMA foreign_keys=ON");
    }

    SQLiteDatabase::~SQLiteDatabase()
    {
      // Statements go first: sqlite3_close refuses a connection that still has unfinalized ones.
      // Those from PrepareUncached belong to the caller and must be destroyed before the database.
      statements_.clear();
      sqlite3_close(db_);
    }

    void SQLiteDatabase::Execute(const std::string& sql)
    {
      char* error = nullptr;
      if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
      {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw MorvaneException(ErrorCode_SQLiteCannotExecute, message);
      }
    }

    SQLiteStatement& SQLiteDatabase::Prepare(const std::string& sql)
    {
      auto found = statements_.find(sql);
      if (found != statements_.end())
      {
        // The same SQL text yields the same object, so preparing it again while its rows are being
        // read rewinds that earlier use.
        return found->second->Reset();
      }

      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
          SQLITE_OK)
      {
        throw MorvaneException(ErrorCode_SQLiteCannotPrepare,
                               std::string(sqlite3_errmsg(db_)) + " in: " + sql);
      }

      std::unique_ptr<SQLiteStatement>& slot = statements_[sql];
      slot.reset(new SQLiteStatement(db_, statement));
      return *slot;
    }

    std::unique_ptr<SQLiteStatement> SQLiteDatabase::PrepareUncached(const std::string& sql)
    {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
          SQLITE_OK)
      {
        throw MorvaneException(ErrorCode_SQLiteCannotPrepare,
                               std::string(sqlite3_errmsg(db_)) + " in: " + sql);
      }
      return std::unique_ptr<SQLiteStatement>(new SQLiteStatement(db_, statement));
    }

    int64_t SQLiteDatabase::GetLastInsertRowId() const
    {
      return sqlite3_last_insert_rowid(db_);
    }

    SQLiteTransaction::SQLiteTransaction(SQLiteDatabase& db) : db_(db), done_(false)
    {
      // Takes the write lock at once, so waiting for another writer happens here and not at the
      // first write, after reads were made.
      db_.Execute("BEGIN IMMEDIATE");
    }

    SQLiteTransaction::~SQLiteTransaction()
    {
      if (!done_)
      {
        // The destructor may run while another exception unwinds the stack, so a failed rollback
        // is logged and not thrown.
        try
        {
          db_.Execute("ROLLBACK");
        }
        catch (MorvaneException&)
        {
          LOG(WARNING) << "Cannot roll back a transaction of the archive index";
        }
      }
    }

    void SQLiteTransaction::Commit()
    {
      // done_ is set only after COMMIT succeeds: a commit that throws is still followed by a
      // rollback.
      db_.Execute("COMMIT");
      done_ = true;
    }

    SQLiteReadTransaction::SQLiteReadTransaction(SQLiteDatabase& db) : db_(db)
    {
      // A plain BEGIN takes no lock yet; the snapshot starts with the first read.
      db_.Execute("BEGIN");
    }

    SQLiteReadTransaction::~SQLiteReadTransaction()
    {
      try
      {
        db_.Execute("ROLLBACK");
      }
      catch (MorvaneException&)
      {
        LOG(WARNING) << "Cannot end a read transaction of the archive index";
      }
    }
  }
}
