/*
 * Keeps the archive's tree of resources in SQLite, with the main tags, file attachments and labels
 * hanging from it and a change log beside it. Each function is one or a few SQL statements; none
 * here takes a lock or opens a transaction, so the caller serializes access and groups the writes
 * that belong together. Resources are linked by internalId, while publicId is what the outside
 * sees. A parent has to be created before its children, and deleting a resource relies on the
 * cascades declared in the schema.
 */
#include "Archive/ArchiveIndex.h"

#include "MorvaneException.h"

// The index's schema and its reads and writes of single resources, labels and changes; the
// queries over many are in ArchiveIndexFind.cpp.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Run at every opening, so each statement must tolerate what already exists; a column added
      // here does not reach a table created earlier. AUTOINCREMENT keeps a number from being used
      // again after its row is deleted, so a client's position in the change log stays meaningful.
      // Changes does not reference Resources, so the entry for a deleted resource outlives it.
      // Levels are stored as the numbers of ResourceLevel, so renumbering that enumeration would
      // change the meaning of existing rows.
      const char* const kSchema =
        "CREATE TABLE IF NOT EXISTS Resources("
        "  internalId INTEGER PRIMARY KEY AUTOINCREMENT,"
        "  publicId TEXT NOT NULL UNIQUE,"
        "  level INTEGER NOT NULL,"
        "  parentId INTEGER REFERENCES Resources(internalId) ON DELETE CASCADE,"
        "  lastUpdate TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS ResourcesByParent ON Resources(parentId);"
        "CREATE INDEX IF NOT EXISTS ResourcesByLevel ON Resources(level, internalId);"
        "CREATE TABLE IF NOT EXISTS MainDicomTags("
        "  internalId INTEGER NOT NULL REFERENCES Resources(internalId) ON DELETE CASCADE,"
        "  name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(internalId, name));"
        "CREATE INDEX IF NOT EXISTS MainDicomTagsByValue ON MainDicomTags(name, value);"
        "CREATE TABLE IF NOT EXISTS Attachments("
        "  internalId INTEGER PRIMARY KEY REFERENCES Resources(internalId) ON DELETE CASCADE,"
        "  filePath TEXT NOT NULL, fileSize INTEGER NOT NULL, indexInSeries INTEGER NOT NULL,"
        "  transferSyntax TEXT NOT NULL, receptionDate TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS Labels("
        "  internalId INTEGER NOT NULL REFERENCES Resources(internalId) ON DELETE CASCADE,"
        "  label TEXT NOT NULL, PRIMARY KEY(internalId, label));"
        "CREATE INDEX IF NOT EXISTS LabelsByLabel ON Labels(label);"
        "CREATE TABLE IF NOT EXISTS Changes("
        "  seq INTEGER PRIMARY KEY AUTOINCREMENT, changeType TEXT NOT NULL, level INTEGER NOT NULL,"
        "  publicId TEXT NOT NULL, date TEXT NOT NULL);";

      // ReadResourceRow reads these by position, so the two must change together. A resource
      // without a parent has NULL in the table and 0 in ResourceRow.
      const char* const kResourceColumns =
        "internalId, publicId, level, IFNULL(parentId, 0), lastUpdate";
    }

    void ArchiveIndex::ReadResourceRow(ResourceRow& target, SQLiteStatement& statement)
    {
      target.internalId = statement.ColumnInt64(0);
      target.publicId = statement.ColumnText(1);
      target.level = static_cast<ResourceLevel>(statement.ColumnInt64(2));
      target.parentId = statement.ColumnInt64(3);
      target.lastUpdate = statement.ColumnText(4);
    }

    ArchiveIndex::ArchiveIndex(const std::string& path) : db_(path)
    {
      // The tables must exist before the other functions prepare their statements, since SQLite
      // compiles a statement against the current schema.
      db_.Execute(kSchema);
      RegisterMatchFunction();
    }

    // Returns false and leaves target untouched when there is no such resource.
    bool ArchiveIndex::LookupResource(ResourceRow& target, const std::string& publicId)
    {
      SQLiteStatement& statement = db_.Prepare(std::string("SELECT ") + kResourceColumns +
                                               " FROM Resources WHERE publicId = ?");
      statement.Bind(1, publicId);
      if (!statement.Step())
      {
        return false;
      }
      ReadResourceRow(target, statement);
      // Only one row is read, so the SELECT has not run to its end; the reset finishes it, as an
      // open SELECT would keep its read lock on the database.
      statement.Reset();
      return true;
    }

    bool ArchiveIndex::LookupResource(ResourceRow& target, int64_t internalId)
    {
      SQLiteStatement& statement = db_.Prepare(std::string("SELECT ") + kResourceColumns +
                                               " FROM Resources WHERE internalId = ?");
      statement.Bind(1, internalId);
      if (!statement.Step())
      {
        return false;
      }
      ReadResourceRow(target, statement);
      statement.Reset();
      return true;
    }

    // The row and its tags are separate statements, so a caller that needs both or neither runs
    // this in a transaction. A publicId already present violates the UNIQUE constraint; look it up
    // first.
    int64_t ArchiveIndex::CreateResource(const std::string& publicId, ResourceLevel level,
                                         int64_t parentId, const DicomTagValues& mainTags,
                                         const std::string& date)
    {
      // A parentId of 0 is stored as NULL, because no resource has the number 0 and the foreign
      // key would refuse it.
      SQLiteStatement& statement = db_.Prepare(
        "INSERT INTO Resources(publicId, level, parentId, lastUpdate) VALUES(?, ?, NULLIF(?, 0), "
        "?)");
      statement.Bind(1, publicId)
        .Bind(2, static_cast<int64_t>(level))
        .Bind(3, parentId)
        .Bind(4, date)
        .Run();
      // Taken before the tags are written: their inserts would change the last row id.
      const int64_t id = db_.GetLastInsertRowId();
      ReplaceMainTags(id, mainTags);
      return id;
    }

    // The new set replaces the old one whole, so a tag missing from mainTags disappears. The
    // delete comes first because (internalId, name) is the primary key and a second insert of the
    // same name would fail.
    void ArchiveIndex::ReplaceMainTags(int64_t internalId, const DicomTagValues& mainTags)
    {
      db_.Prepare("DELETE FROM MainDicomTags WHERE internalId = ?").Bind(1, internalId).Run();
      for (const auto& tag : mainTags)
      {
        db_.Prepare("INSERT INTO MainDicomTags(internalId, name, value) VALUES(?, ?, ?)")
          .Bind(1, internalId)
          .Bind(2, tag.first)
          .Bind(3, tag.second)
          .Run();
      }
    }

    // A resource without tags, or an unknown one, gives an empty map.
    void ArchiveIndex::GetMainTags(DicomTagValues& target, int64_t internalId)
    {
      target.clear();
      SQLiteStatement& statement =
        db_.Prepare("SELECT name, value FROM MainDicomTags WHERE internalId = ?");
      statement.Bind(1, internalId);
      while (statement.Step())
      {
        target[statement.ColumnText(0)] = statement.ColumnText(1);
      }
    }

    void ArchiveIndex::Touch(int64_t internalId, const std::string& date)
    {
      db_.Prepare("UPDATE Resources SET lastUpdate = ? WHERE internalId = ?")
        .Bind(1, date)
        .Bind(2, internalId)
        .Run();
    }

    // Direct children only, in the order they were created, since internalId grows with each
    // insert.
    void ArchiveIndex::GetChildren(std::vector<ResourceRow>& target, int64_t internalId)
    {
      target.clear();
      SQLiteStatement& statement =
        db_.Prepare(std::string("SELECT ") + kResourceColumns +
                    " FROM Resources WHERE parentId = ? ORDER BY internalId");
      statement.Bind(1, internalId);
      while (statement.Step())
      {
        ResourceRow row;
        ReadResourceRow(row, statement);
        target.push_back(row);
      }
    }

    int64_t ArchiveIndex::CountChildren(int64_t internalId)
    {
      SQLiteStatement& statement = db_.Prepare("SELECT COUNT(*) FROM Resources WHERE parentId = ?");
      statement.Bind(1, internalId);
      // COUNT(*) without GROUP BY gives exactly one row, even for no match, so the result of the
      // step needs no check.
      statement.Step();
      const int64_t count = statement.ColumnInt64(0);
      statement.Reset();
      return count;
    }

    // The walk starts at the resource itself and only goes down. A study with 2 series of 10
    // instances each counts 1 study, 2 series, 20 instances and 0 patients.
    void ArchiveIndex::CountDescendants(int64_t counts[4], int64_t internalId)
    {
      // GROUP BY gives no row for a level without resources, so the zeros have to be there first.
      for (int i = 0; i < 4; i++)
      {
        counts[i] = 0;
      }
      SQLiteStatement& statement = db_.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL SELECT r.internalId FROM Resources r JOIN "
        "tree ON r.parentId = tree.id) "
        "SELECT r.level, COUNT(*) FROM tree JOIN Resources r ON r.internalId = tree.id GROUP BY "
        "r.level");
      statement.Bind(1, internalId);
      while (statement.Step())
      {
        const int64_t level = statement.ColumnInt64(0);
        // The level comes from the database and is used as an array index, so a value outside the
        // array is skipped.
        if (level >= 0 && level < 4)
        {
          counts[level] = statement.ColumnInt64(1);
        }
      }
    }

    // internalId is the primary key of Attachments, so an instance has one attachment at most and
    // a second call overwrites every column of the first.
    void ArchiveIndex::SetAttachment(int64_t instanceId, const InstanceAttachment& attachment)
    {
      db_
        .Prepare(
          "INSERT OR REPLACE INTO Attachments(internalId, filePath, fileSize, indexInSeries, "
          "transferSyntax, receptionDate) "
          "VALUES(?, ?, ?, ?, ?, ?)")
        .Bind(1, instanceId)
        .Bind(2, attachment.relativePath)
        .Bind(3, attachment.fileSize)
        .Bind(4, attachment.indexInSeries)
        .Bind(5, attachment.transferSyntax)
        .Bind(6, attachment.receptionDate)
        .Run();
    }

    // False when the instance has no attachment, with target left as it was.
    bool ArchiveIndex::GetAttachment(InstanceAttachment& target, int64_t instanceId)
    {
      SQLiteStatement& statement = db_.Prepare(
        "SELECT filePath, fileSize, indexInSeries, transferSyntax, receptionDate FROM Attachments "
        "WHERE internalId = ?");
      statement.Bind(1, instanceId);
      if (!statement.Step())
      {
        return false;
      }
      target.relativePath = statement.ColumnText(0);
      target.fileSize = statement.ColumnInt64(1);
      target.indexInSeries = statement.ColumnInt64(2);
      target.transferSyntax = statement.ColumnText(3);
      target.receptionDate = statement.ColumnText(4);
      statement.Reset();
      return true;
    }

    // Instances are the direct children of their series, so no walk is needed.
    int64_t ArchiveIndex::CountInstancesOfSeries(int64_t seriesId)
    {
      return CountChildren(seriesId);
    }

    // Collects the whole subtree and keeps the resources that have an attachment. The starting
    // resource is part of the tree, so an instance gives its own file. Each resource has one
    // parent, so UNION ALL cannot reach a row twice. Ordering by internalId lists the files in the
    // order their instances were created.
    void ArchiveIndex::GetInstanceFiles(std::vector<InstanceFileRow>& target, int64_t internalId)
    {
      target.clear();
      SQLiteStatement& statement = db_.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL SELECT r.internalId FROM Resources r JOIN "
        "tree ON r.parentId = tree.id) "
        "SELECT r.internalId, r.publicId, a.filePath, a.fileSize FROM tree JOIN Resources r ON "
        "r.internalId = tree.id "
        "JOIN Attachments a ON a.internalId = r.internalId ORDER BY r.internalId");
      statement.Bind(1, internalId);
      while (statement.Step())
      {
        InstanceFileRow row;
        row.internalId = statement.ColumnInt64(0);
        row.publicId = statement.ColumnText(1);
        row.relativePath = statement.ColumnText(2);
        row.fileSize = statement.ColumnInt64(3);
        target.push_back(row);
      }
    }

    // The cascades take the descendants, tags, attachments and labels with the row, provided
    // foreign keys are enforced on the connection, which SQLite decides per connection. The files
    // on disk, emptied ancestors and change log are left to Archive::Delete, which must read the
    // file paths before calling this.
    void ArchiveIndex::DeleteResource(int64_t internalId)
    {
      db_.Prepare("DELETE FROM Resources WHERE internalId = ?").Bind(1, internalId).Run();
    }

    // Adding a label the resource already has changes nothing; RemoveLabel likewise accepts one
    // that is not there.
    void ArchiveIndex::AddLabel(int64_t internalId, const std::string& label)
    {
      db_.Prepare("INSERT OR IGNORE INTO Labels(internalId, label) VALUES(?, ?)")
        .Bind(1, internalId)
        .Bind(2, label)
        .Run();
    }

    void ArchiveIndex::RemoveLabel(int64_t internalId, const std::string& label)
    {
      db_.Prepare("DELETE FROM Labels WHERE internalId = ? AND label = ?")
        .Bind(1, internalId)
        .Bind(2, label)
        .Run();
    }

    void ArchiveIndex::GetLabels(std::vector<std::string>& target, int64_t internalId)
    {
      target.clear();
      SQLiteStatement& statement =
        db_.Prepare("SELECT label FROM Labels WHERE internalId = ? ORDER BY label");
      statement.Bind(1, internalId);
      while (statement.Step())
      {
        target.push_back(statement.ColumnText(0));
      }
    }

    // Labels have no list of their own: one exists as long as some resource carries it, and goes
    // with the last.
    void ArchiveIndex::GetAllLabels(std::vector<std::string>& target)
    {
      target.clear();
      SQLiteStatement& statement = db_.Prepare("SELECT DISTINCT label FROM Labels ORDER BY label");
      while (statement.Step())
      {
        target.push_back(statement.ColumnText(0));
      }
    }

    // Returns the sequence number of the new entry.
    int64_t ArchiveIndex::LogChange(const std::string& changeType, ResourceLevel level,
                                    const std::string& publicId, const std::string& date)
    {
      db_.Prepare("INSERT INTO Changes(changeType, level, publicId, date) VALUES(?, ?, ?, ?)")
        .Bind(1, changeType)
        .Bind(2, static_cast<int64_t>(level))
        .Bind(3, publicId)
        .Bind(4, date)
        .Run();
      return db_.GetLastInsertRowId();
    }

    void ArchiveIndex::GetChanges(std::vector<ChangeRow>& target, bool& done, int64_t since,
                                  int64_t limit)
    {
      target.clear();
      SQLiteStatement& statement = db_.Prepare(
        "SELECT seq, changeType, level, publicId, date FROM Changes WHERE seq > ? ORDER BY seq "
        "LIMIT ?");
      // One row more than asked for is read, just to learn whether others follow. With since 10,
      // limit 2 and rows 11 to 13, three rows come back, done is false and 13 is dropped; the next
      // call, since 12, returns it. With rows 11 and 12 only, done is true.
      statement.Bind(1, since).Bind(2, limit + 1);
      while (statement.Step())
      {
        ChangeRow row;
        row.seq = statement.ColumnInt64(0);
        row.changeType = statement.ColumnText(1);
        row.level = static_cast<ResourceLevel>(statement.ColumnInt64(2));
        row.publicId = statement.ColumnText(3);
        row.date = statement.ColumnText(4);
        target.push_back(row);
      }
      done = static_cast<int64_t>(target.size()) <= limit;
      if (!done)
      {
        target.pop_back();
      }
    }

    // 0 for an empty log, where MAX gives NULL; real numbers start at 1.
    int64_t ArchiveIndex::GetLastChangeSeq()
    {
      SQLiteStatement& statement = db_.Prepare("SELECT IFNULL(MAX(seq), 0) FROM Changes");
      statement.Step();
      const int64_t seq = statement.ColumnInt64(0);
      statement.Reset();
      return seq;
    }

    // False for an empty log, with target left as it was.
    bool ArchiveIndex::GetLastChange(ChangeRow& target)
    {
      SQLiteStatement& statement = db_.Prepare(
        "SELECT seq, changeType, level, publicId, date FROM Changes ORDER BY seq DESC LIMIT 1");
      if (!statement.Step())
      {
        return false;
      }
      target.seq = statement.ColumnInt64(0);
      target.changeType = statement.ColumnText(1);
      target.level = static_cast<ResourceLevel>(statement.ColumnInt64(2));
      target.publicId = statement.ColumnText(3);
      target.date = statement.ColumnText(4);
      statement.Reset();
      return true;
    }

    // Values of one main tag among the children (depth 1) or, for any other depth, the
    // grandchildren of a resource, sorted and without repeats: three children with CT, SR and CT
    // give CT, SR. Both queries take the same two parameters in the same order, so the binding
    // below serves either.
    void ArchiveIndex::GetDistinctDescendantValues(std::vector<std::string>& target,
                                                   int64_t internalId, int depth,
                                                   const std::string& keyword)
    {
      target.clear();
      SQLiteStatement& statement = db_.Prepare(
        depth == 1
          ?
          // CROSS JOIN keeps SQLite walking from the resource down; by the tag name it would scan
          // the tag of every resource of the archive.
          "SELECT DISTINCT t.value FROM Resources c CROSS JOIN MainDicomTags t "
          "WHERE c.parentId = ? AND t.internalId = c.internalId AND t.name = ? ORDER BY t.value"
          : "SELECT DISTINCT t.value FROM Resources c CROSS JOIN Resources g CROSS JOIN "
            "MainDicomTags t "
            "WHERE c.parentId = ? AND g.parentId = c.internalId AND t.internalId = g.internalId "
            "AND t.name = ? ORDER BY t.value");
      statement.Bind(1, internalId).Bind(2, keyword);
      while (statement.Step())
      {
        target.push_back(statement.ColumnText(0));
      }
    }

    int64_t ArchiveIndex::CountResources(ResourceLevel level)
    {
      SQLiteStatement& statement = db_.Prepare("SELECT COUNT(*) FROM Resources WHERE level = ?");
      statement.Bind(1, static_cast<int64_t>(level));
      statement.Step();
      const int64_t count = statement.ColumnInt64(0);
      statement.Reset();
      return count;
    }

    // Sums the sizes recorded with the attachments, without looking at the disk. SUM over no rows
    // is NULL, hence the 0 for an empty archive.
    int64_t ArchiveIndex::GetTotalSize()
    {
      SQLiteStatement& statement = db_.Prepare("SELECT IFNULL(SUM(fileSize), 0) FROM Attachments");
      statement.Step();
      const int64_t size = statement.ColumnInt64(0);
      statement.Reset();
      return size;
    }

    // Goes through GetInstanceFiles, so it covers the same files that an export or a deletion of
    // the resource would; for an instance it is the size of its own file.
    int64_t ArchiveIndex::GetSizeUnder(int64_t internalId)
    {
      std::vector<InstanceFileRow> files;
      GetInstanceFiles(files, internalId);
      int64_t size = 0;
      for (const InstanceFileRow& file : files)
      {
        size += file.fileSize;
      }
      return size;
    }
  }
}
