// A private database per test (or benchmark) on the test cluster, and its helpers; free of gtest.
#pragma once

#include <filesystem>
#include <string>

#include "db/connection.h"

namespace monitor::testing {

/** A database of its own for one test, cloned from the template that the test command loaded
 *  with the point-of-sale schema, and dropped afterwards. The private server is found through
 *  MONITOR_PGHOST, MONITOR_PGPORT, MONITOR_PGPASSWORD and MONITOR_PGTEMPLATE (pg_start of
 *  scripts/lib/common.sh exports them). */
class TestDatabase {
  public:
    /** `withSample` loads the sample store (db/sample.sql) as well. */
    explicit TestDatabase(bool withSample = false);
    /** Made empty and loaded with the point-of-sale schema (db/schema.sql), for a program that
     *  runs without the test command's template (the benchmarks). */
    struct SchemaOnly {};
    explicit TestDatabase(SchemaOnly);
    /** Made with its own server encoding ("SQL_ASCII", "LATIN1", ...) and the C locale, loaded
     *  with the point-of-sale schema and, when `withSample`, the sample store written as the
     *  point-of-sale writes it (PointOfSaleExec). */
    struct Encoded {
        std::string encoding;
        bool withSample = true;
    };
    explicit TestDatabase(const Encoded& encoded);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const noexcept { return name_; }
    /** Parameters for user "postgres" on this database. */
    db::ConnectionParams Params() const;
    /** Runs SQL (several statements allowed) on a connection of its own; throws on error. */
    void Exec(const std::string& sql) const;
    /** First column of the first row, as text ("" for null or no row). */
    std::string Scalar(const std::string& sql) const;
    /** Runs UTF-8 SQL as the point-of-sale does: its text in Windows-1252 on a session whose
     *  client_encoding is WIN1252, so that a SQL_ASCII database receives those bytes as they are
     *  (on databases that PostgreSQL cannot convert Windows-1252 for, through UTF8). Free of the
     *  monitor's own database layer. */
    void PointOfSaleExec(const std::string& utf8Sql) const;
    /** First column of the first row as the point-of-sale reads it (Windows-1252 bytes, "" for
     *  null or no row), on a session like PointOfSaleExec's. */
    std::string PointOfSaleScalar(const std::string& sql) const;
    /** Writes into `dir` an arquivo.ini that points at this database. */
    void WriteSettingsFile(const std::filesystem::path& dir) const;

    static std::string Host();
    static int Port();
    static std::string Password();
    static std::filesystem::path SourceDir();

  private:
    std::string name_;
};

/** Runs SQL on the server's maintenance database (for pg_terminate_backend and the like). */
void AdminExec(const std::string& sql);

}  // namespace monitor::testing
