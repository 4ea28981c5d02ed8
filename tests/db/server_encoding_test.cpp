#include <gtest/gtest.h>

#include <string>

#include "db/connection.h"
#include "db/query.h"
#include "support/test_database.h"

namespace monitor::db {
namespace {

using testing::TestDatabase;

const QueryDef kInsert{"InsertNote", SqlText("insert into note (text) values (:text)"), {}, {}};
const QueryDef kSelect{"SelectNotes", SqlText("select text from note order by id"), {}, {}};
// A literal beyond ASCII in the statement itself, as the sale statuses are.
const QueryDef kCount{"CountNotes",
                      SqlText("select count(*) as n from note where text like 'Conting\xC3\xAA"
                              "ncia%'"),
                      {},
                      {}};

// What the monitor writes comes back as the database could hold it, never as an error; the
// statement's own text crosses the same way.
TEST(ServerEncoding, TextIsFittedToWhatTheDatabaseHolds) {
    const std::string written =
        "\xE2\x80\x9C"
        "Conting\xC3\xAA"
        "ncia\xE2\x80\x9D \xE4\xB8\xAD\xF0\x9F\x98\x80";
    struct Case {
        const char* encoding;
        std::string readBack;
    } cases[] = {
        {"SQL_ASCII",
         "\xE2\x80\x9C"
         "Conting\xC3\xAA"
         "ncia\xE2\x80\x9D ??"},
        {"WIN1252",
         "\xE2\x80\x9C"
         "Conting\xC3\xAA"
         "ncia\xE2\x80\x9D ??"},
        {"LATIN1",
         "?Conting\xC3\xAA"
         "ncia? ??"},
        {"UTF8", written},
        // Converted by the server, which lacks the quotes: sent again in ASCII.
        {"LATIN9", "?Conting?ncia? ??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        TestDatabase database(TestDatabase::Encoded{c.encoding, false});
        database.Exec("create table note (id serial primary key, text text)");
        Connection conn;
        conn.Params() = database.Params();
        conn.Open();
        EXPECT_EQ(conn.ServerEncoding(), c.encoding);

        Query insert(conn, kInsert);
        insert.SetParam("text", Value::Text(written));
        EXPECT_NO_THROW(insert.ExecSQL());
        // Two together, as the uploads write: the same fitting.
        Query second(conn, kInsert);
        second.SetParam("text", Value::Text(written));
        EXPECT_NO_THROW(RunTogether({Together::Exec(insert), Together::Exec(second)}));
        Query plain(conn, kInsert);
        plain.SetParam("text", Value::Text("Conting\xC3\xAA"
                                           "ncia"));
        EXPECT_NO_THROW(plain.ExecSQL());

        Query select(conn, kSelect);
        select.Open();
        ASSERT_EQ(select.RecordCount(), 4);
        for (int row = 0; row < 3; ++row, select.Next()) {
            EXPECT_EQ(select.Field("text").AsString(), c.readBack) << row;
        }
        EXPECT_EQ(select.Field("text").AsString(),
                  "Conting\xC3\xAA"
                  "ncia");

        Query count(conn, kCount);
        count.Open();
        EXPECT_EQ(count.Field("n").AsInteger(), 1);
    }
}

// Bytes the point-of-sale left that the server itself could not convert still read: WIN1252's
// undefined 0x81 in a WIN1252 database, any byte in a SQL_ASCII one.
TEST(ServerEncoding, EveryByteThePointOfSaleLeftReads) {
    for (const char* encoding : {"WIN1252", "SQL_ASCII"}) {
        SCOPED_TRACE(encoding);
        TestDatabase database(TestDatabase::Encoded{encoding, false});
        database.PointOfSaleExec(
            "create table note (id serial primary key, text text);"
            "insert into note (text) values ('A\xC2\x81"
            "B FEIJ\xC3\x83O')");
        Connection conn;
        conn.Params() = database.Params();
        conn.Open();
        Query select(conn, kSelect);
        select.Open();
        EXPECT_EQ(select.Field("text").AsString(),
                  "A\xC2\x81"
                  "B FEIJ\xC3\x83O");
    }
}

// Invalid UTF-8 handed to a UTF-8 database is fitted too, not refused.
TEST(ServerEncoding, InvalidUtf8IsFittedForAUtf8Database) {
    TestDatabase database;
    database.Exec("create table note (id serial primary key, text text)");
    Connection conn;
    conn.Params() = database.Params();
    conn.Open();
    Query insert(conn, kInsert);
    insert.SetParam("text", Value::Text("a\xFF"
                                        "b\xC3"));
    ASSERT_NO_THROW(insert.ExecSQL());
    EXPECT_EQ(database.Scalar("select text from note"), "a?b?");
}

}  // namespace
}  // namespace monitor::db
