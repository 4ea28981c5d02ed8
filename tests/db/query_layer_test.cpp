/*
 * Tests the query layer against a real test database. They cover the rewriting of named SQL
 * parameters into numbered ones, what typed reads of a null Value give, reading rows by field
 * name, and held row changes that reach the table only through Apply. They also cover batching
 * several selections and commands into one round trip with OpenTogether and RunTogether, and
 * recovery when the server ends a session. The QueryLayer fixture opens one Connection on the
 * TestDatabase's parameters before each test, and every Query is built on it from a QueryDef. The
 * connection's counters (SessionCount, StatementCount, RoundTripCount) let tests show how many
 * sessions, statements or trips a call used.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::TestDatabase;

// Each case traces one rewrite. In ":x and :y or :x", x takes $1 and y takes $2, and the second :x
// reuses $1, so ParamNames lists each name once in order of first use. A "::date" cast and colons
// inside single- or double-quoted text are left as they are.
TEST(SqlText, NamesBecomeNumberedParameters) {
    struct Case {
        const char* named;
        const char* numbered;
        std::vector<std::string> names;
    } cases[] = {
        {"select 1", "select 1", {}},
        {"where a = :codvenda", "where a = $1", {"codvenda"}},
        {"where a = :x and b = :y or c = :x", "where a = $1 and b = $2 or c = $1", {"x", "y"}},
        {"select :d::date, 'a:b', \"c:d\"", "select $1::date, 'a:b', \"c:d\"", {"d"}},
        {"select x::integer from t", "select x::integer from t", {}},
    };
    for (const Case& c : cases) {
        // The loop runs every case under one test name, so the trace labels any failure with the
        // SQL that produced it.
        SCOPED_TRACE(c.named);
        db::SqlText sql(c.named);
        EXPECT_EQ(sql.Numbered(), c.numbered);
        EXPECT_EQ(sql.ParamNames(), c.names);
    }
}

// A default-built Value is null, and each typed read of it gives that type's zero instead of
// throwing. A non-null text that is not a number still throws DatabaseError when read as an
// integer.
TEST(ValueReads, NullsReadAsZeroEmptyOrFalse) {
    const db::Value null;
    EXPECT_EQ(null.AsInteger(), 0);
    EXPECT_EQ(null.AsDouble(), 0.0);
    EXPECT_EQ(null.AsString(), "");
    EXPECT_FALSE(null.AsBoolean());
    EXPECT_TRUE(null.AsDateTime().IsZero());
    // A double is written in its shortest form, so 0.1 reads back as "0.1" and not as a longer
    // expansion.
    EXPECT_EQ(db::Value::Double(0.1).AsString(), "0.1");
    EXPECT_THROW(db::Value::Text("abc").AsInteger(), db::DatabaseError);
}

// Params() is assigned before Open because Open connects with whatever parameters are set at that
// moment.
class QueryLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        conn.Params() = database.Params();
        conn.Open();
    }
    // database is declared before conn, so conn is built after it and destroyed before it, never
    // outliving the database it points at.
    TestDatabase database;
    db::Connection conn;
};

// The second customer's null nome reads as "" and its null cnpjcpf as 0, following the null rules
// above. An unknown field name and an unknown parameter name both throw.
TEST_F(QueryLayer, ReadsFieldsByNameWithNullHandling) {
    database.Exec(
        "insert into cliente values (1, 'Ana', '123'), (2, null, null);"
        "insert into produto values (7, 'Café');");
    // The fields are the query's name, its selection, then the insert and update texts, which stay
    // empty for a query that is only read.
    const db::QueryDef def{"QCustomers",
                           db::SqlText("select codcliente, nome, cnpjcpf, 1.5::numeric as n, "
                                       "current_date as d from cliente where codcliente >= :first "
                                       "order by codcliente"),
                           {},
                           {}};
    db::Query q(conn, def);
    // With :first bound to 1, both inserted customers match, ordered 1 then 2.
    q.SetParam("first", db::Value::Integer(1));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.Field("nome").AsString(), "Ana");
    // A numeric column reads as the double 1.5.
    EXPECT_EQ(q.Field("n").AsDouble(), 1.5);
    q.Next();
    EXPECT_EQ(q.Field("nome").AsString(), "");
    EXPECT_EQ(q.Field("cnpjcpf").AsInteger(), 0);
    // Moving past the last of the two rows leaves the query at Eof.
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_THROW(q.Field("missing"), db::DatabaseError);
    EXPECT_THROW(q.SetParam("missing", db::Value()), db::DatabaseError);
}

// Append, Edit and SetField only hold changes in the query. Apply runs the insert text for an
// appended row or the update text for an edited one, binding each :name to the field of that name.
// :old_codproduto is bound to the value codproduto had when the row was read.
TEST_F(QueryLayer, EditableSetAppliesInsertAndUpdateOfHeldChanges) {
    const db::QueryDef def{
        "TabProduct",
        db::SqlText("select codproduto, descricao from produto where codproduto = :id"),
        db::SqlText("insert into produto (codproduto, descricao) values (:codproduto, :descricao)"),
        db::SqlText("update produto set codproduto = :codproduto, descricao = :descricao "
                    "where codproduto = :old_codproduto")};
    db::Query q(conn, def);
    q.SetParam("id", db::Value::Integer(5));
    q.Open();
    // No product 5 exists yet, so the query opens empty and Append starts a new row.
    ASSERT_TRUE(q.IsEmpty());
    q.Append();
    q.SetField("codproduto", db::Value::Integer(5));
    q.SetField("descricao", db::Value::Text("Pão de queijo"));
    // The fields are set but no statement has run, so the table still has no rows.
    EXPECT_EQ(database.Scalar("select count(*) from produto"), "0") << "held until applied";
    q.Apply();
    EXPECT_EQ(database.Scalar("select descricao from produto where codproduto = 5"),
              "Pão de queijo");

    // Reopening with :id still 5 now finds the inserted row, which Edit then changes.
    q.Open();
    q.Edit();
    // This changes the key itself. The update's where clause uses :old_codproduto, which is still
    // 5, so the row is found and renumbered to 6.
    q.SetField("codproduto", db::Value::Integer(6));
    q.Apply();
    EXPECT_EQ(database.Scalar("select codproduto from produto"), "6");
}

// A session dropped between statements (a restart, pg_terminate_backend): whatever runs next,
// one statement or a round trip of several, selection or command, goes to a new session and
// succeeds, since nothing of it had been sent.
TEST_F(QueryLayer, ASessionDroppedBetweenStatementsHealsSilently) {
    // Product 7 gives the command case a row to rename.
    database.Exec("insert into produto values (7, 'Arroz')");
    const db::QueryDef pidDef{"QPid", db::SqlText("select pg_backend_pid() as pid"), {}, {}};
    const db::QueryDef echoDef{"QEcho", db::SqlText("select :x::int as x"), {}, {}};
    const db::QueryDef renameDef{
        "QRename", db::SqlText("update produto set descricao = :d where codproduto = 7"), {}, {}};
    db::Query pid(conn, pidDef), echo(conn, echoDef), rename(conn, renameDef);
    echo.SetParam("x", db::Value::Integer(3));
    // Opens pid to learn the current backend's pid, then ends that backend as an administrator,
    // waiting up to 5000 ms. The pid is read again afterwards from the row already held by the
    // query, and returned so the case can check that the next session is a different one.
    const auto dropSession = [&] {
        pid.Open();
        testing::AdminExec("select pg_terminate_backend(" + pid.Field("pid").AsString() +
                           ", 5000)");
        return pid.Field("pid").AsString();
    };
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a selection", [&] { echo.Open(); }},
        {"a command",
         [&] {
             rename.SetParam("d", db::Value::Text("Feijão"));
             rename.ExecSQL();
         }},
        {"selections together",
         [&] {
             db::OpenTogether({&echo, &pid});
         }},
        {"a command with a selection",
         [&] {
             rename.SetParam("d", db::Value::Text("Milho"));
             db::RunTogether({db::Together::Exec(rename), db::Together::Open(echo)});
         }},
    };
    // Each case must open exactly one new session, so the expected count starts at the current
    // value and goes up by one per case.
    std::uint64_t sessions = conn.SessionCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dropped = dropSession();
        ASSERT_NO_THROW(c.run());
        EXPECT_EQ(conn.SessionCount(), ++sessions);
        // Reopening pid reads the backend pid of the session the case just opened.
        pid.Open();
        EXPECT_NE(pid.Field("pid").AsString(), dropped);
    }
    // The last echo returned its bound 3, and the last batched command wrote "Milho", so both ran
    // on the healed session.
    EXPECT_EQ(echo.Field("x").AsInteger(), 3);
    EXPECT_EQ(database.Scalar("select descricao from produto"), "Milho");
}

// Whether the session has ended is seen from what arrived, without a statement.
TEST_F(QueryLayer, AnEndedSessionIsSeenWithoutSendingAnything) {
    EXPECT_FALSE(conn.SessionEnded());
    // The trip count is taken before the backend is ended, so any statement SessionEnded sent
    // would show as a change.
    const std::uint64_t trips = conn.RoundTripCount();
    testing::AdminExec("select pg_terminate_backend(" + std::to_string(conn.BackendPid()) +
                       ", 5000)");
    EXPECT_TRUE(conn.SessionEnded());
    EXPECT_TRUE(conn.SessionEnded()) << "asked again";
    // Asking twice sent nothing: the answer comes from what the server already sent when it ended
    // the session.
    EXPECT_EQ(conn.RoundTripCount(), trips);
    // The next statement opens a new session, after which the connection no longer reports an
    // ended one.
    conn.Exec("select 1");
    EXPECT_FALSE(conn.SessionEnded()) << "a new session";
    // Once closed, the connection reports no ended session, because none is expected.
    conn.Close();
    EXPECT_FALSE(conn.SessionEnded()) << "closed: no session is wanted";
}

// A monitor whose computer loses power sends nothing more: the server notices within about
// 5 + 2 * 3 seconds only when the session asked it to probe. Whether it then really ends the
// session needs a peer that vanishes without a word, which loopback cannot fake.
TEST_F(QueryLayer, TheServerProbesTheSessionsPeerWithinSeconds) {
    // Reads the keepalive settings the session asked for: 5 idle seconds, probes 2 seconds apart,
    // 3 probes. A silent peer is therefore noticed after about 5 + 2 * 3 = 11 seconds.
    const db::QueryDef def{"QKeepalives",
                           db::SqlText("select current_setting('tcp_keepalives_idle') as idle, "
                                       "current_setting('tcp_keepalives_interval') as probe, "
                                       "current_setting('tcp_keepalives_count') as probes"),
                           {},
                           {}};
    db::Query q(conn, def);
    q.Open();
    EXPECT_EQ(q.Field("idle").AsString(), "5");
    EXPECT_EQ(q.Field("probe").AsString(), "2");
    EXPECT_EQ(q.Field("probes").AsString(), "3");
}

// A session lost while a round trip is under way: selections run once more on a new session;
// anything that may have written is never replayed and fails as a lost session. The statement
// ends its own session the first time it runs (the sequence counts the runs and is not undone
// with the transaction).
TEST_F(QueryLayer, ASessionLostMidwayReplaysSelectionsOnlyAndOnce) {
    // A sequence is not rolled back with the transaction, so its value counts every time the
    // statement ran, including the run that was cut off.
    database.Exec("create sequence runs");
    // When nextval gives 1, the statement ends its own backend. Any later run returns true.
    const db::QueryDef dieDef{
        "QDie",
        db::SqlText("select case when nextval('runs') = 1 then pg_terminate_backend("
                    "pg_backend_pid()) else true end as alive"),
        {},
        {}};
    const db::QueryDef echoDef{"QEcho", db::SqlText("select 5 as x"), {}, {}};
    db::Query die(conn, dieDef), echo(conn, echoDef);
    struct Case {
        const char* name;
        std::function<void()> run;
        // True when the case is expected to run the statement again on a new session. False when
        // it must fail instead.
        bool replayed;
    };
    const Case cases[] = {
        {"a selection", [&] { die.Open(); }, true},
        {"selections together",
         [&] {
             db::OpenTogether({&echo, &die});
         },
         true},
        {"a command", [&] { die.ExecSQL(); }, false},
        {"a command with a selection",
         [&] {
             db::RunTogether({db::Together::Open(echo), db::Together::Exec(die)});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setval with false makes the next nextval return 1, so each case's first run ends the
        // session again.
        database.Exec("select setval('runs', 1, false)");
        if (c.replayed) {
            ASSERT_NO_THROW(c.run());
            EXPECT_TRUE(die.Field("alive").AsBoolean());
            // last_value 2 means one cut-off run and exactly one replay.
            EXPECT_EQ(database.Scalar("select last_value from runs"), "2") << "run once more";
        } else {
            // A command, alone or batched with a selection, may have written before the session
            // was lost. It raises SessionLostError and is not run again.
            EXPECT_THROW(c.run(), db::SessionLostError);
            EXPECT_EQ(database.Scalar("select last_value from runs"), "1") << "never replayed";
            echo.Open();  // the next statement opens a new session
            EXPECT_EQ(echo.Field("x").AsInteger(), 5);
        }
    }
}

// Every row of the query, its fields' raw texts joined ("-" for null).
std::vector<std::string> Rows(db::Query& q, const std::vector<std::string>& fields) {
    std::vector<std::string> rows;
    // Rewinds with First so every row is read whatever the current position, and leaves the query
    // at Eof.
    for (q.First(); !q.Eof(); q.Next()) {
        std::string row;
        // A null field becomes "-", and every field, including the last, is followed by "|". The
        // product row 7, Café therefore gives "7|Café|".
        for (const std::string& f : fields) row += q.Field(f).Raw().value_or("-") + "|";
        rows.push_back(row);
    }
    return rows;
}

TEST_F(QueryLayer, QueriesOpenedTogetherReadAsIfOpenedOneByOne) {
    database.Exec(
        "insert into cliente values (1, 'Ana', '123'), (2, null, null), (3, 'Bia', '9');"
        "insert into produto values (7, 'Café');");
    const db::QueryDef customers{
        "QCustomers",
        db::SqlText("select codcliente, nome, cnpjcpf from cliente where codcliente >= :first "
                    "order by codcliente"),
        {},
        {}};
    const db::QueryDef product{
        "QProduct",
        db::SqlText("select codproduto, descricao from produto where codproduto = :id"),
        {},
        {}};
    const db::QueryDef divide{"QDivide", db::SqlText("select 10 / :z::int as q"), {}, {}};
    db::Query a(conn, customers), b(conn, product), c(conn, product), d(conn, divide);
    a.SetParam("first", db::Value::Integer(2));
    b.SetParam("id", db::Value::Integer(7));
    c.SetParam("id", db::Value::Integer(8));
    d.SetParam("z", db::Value::Integer(5));

    a.Open();  // already prepared in the session; the others are prepared on the way
    const auto expectedA = Rows(a, {"codcliente", "nome", "cnpjcpf"});
    // Moves a off its first row so the test can show that OpenTogether puts it back on the first
    // row.
    a.Next();
    // Four queries opened together count as four statements, including a, which was already open.
    const std::uint64_t before = conn.StatementCount();
    db::OpenTogether({&a, &b, &c, &d});
    EXPECT_EQ(conn.StatementCount(), before + 4);
    EXPECT_EQ(a.Field("codcliente").AsInteger(), 2) << "back on the first row";
    EXPECT_EQ(Rows(a, {"codcliente", "nome", "cnpjcpf"}), expectedA);
    EXPECT_EQ(Rows(b, {"codproduto", "descricao"}), std::vector<std::string>{"7|Café|"});
    // No product 8 exists, so c is open but has no rows.
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(c.IsEmpty());
    // The bound 5 gives 10 / 5 = 2.
    EXPECT_EQ(d.Field("q").AsInteger(), 2);

    // A failing statement raises its own message, leaves none open and the session usable.
    const db::QueryDef missing{"QMissing", db::SqlText("select * from no_such_table"), {}, {}};
    db::Query m(conn, missing);
    // second is the query placed between b and a, so the error comes from the middle of the batch.
    struct Case {
        const char* name;
        db::Query* second;
        int z;
        const char* message;
    } cases[] = {
        {"fails when run", &d, 0, "division by zero"},
        {"fails when prepared", &m, 5, "no_such_table"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // z = 0 makes d fail while it runs with division by zero. In the other case m fails while
        // it is prepared, because its table does not exist.
        d.SetParam("z", db::Value::Integer(k.z));
        try {
            // The failing query sits between b and a, and neither the one before it nor the one
            // after it may be left open.
            db::OpenTogether({&b, k.second, &a});
            FAIL() << "expected an error";
        } catch (const db::DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(a.Active());
        EXPECT_FALSE(b.Active());
        // Restores z to 5 and shows the same session still runs batches and single opens as
        // before.
        d.SetParam("z", db::Value::Integer(5));
        db::OpenTogether({&d, &b});
        EXPECT_EQ(d.Field("q").AsInteger(), 2);
        a.Open();
        EXPECT_EQ(Rows(a, {"codcliente", "nome", "cnpjcpf"}), expectedA);
    }
    // One session through the whole test: none of the failures dropped it.
    EXPECT_EQ(conn.SessionCount(), 1u);
}

// RunTogether runs its Exec, Open and Apply entries in one transaction in the order given. A later
// selection sees earlier commands, and any failure undoes all of them.
TEST_F(QueryLayer, CommandsRunTogetherAsOneTransaction) {
    database.Exec("insert into produto values (7, 'Arroz'), (8, 'Feijão')");
    const db::QueryDef rename{
        "QRename", db::SqlText("update produto set descricao = :d where codproduto = :id"), {}, {}};
    const db::QueryDef read{
        "QRead", db::SqlText("select descricao from produto where codproduto = :id"), {}, {}};
    const db::QueryDef divide{"QDivide", db::SqlText("select 10 / :z::int as q"), {}, {}};
    db::Query first(conn, rename), second(conn, rename), after(conn, read), d(conn, divide);
    first.SetParam("id", db::Value::Integer(7));
    first.SetParam("d", db::Value::Text("Arroz 5kg"));
    second.SetParam("id", db::Value::Integer(8));
    second.SetParam("d", db::Value::Text("Feijão 1kg"));
    after.SetParam("id", db::Value::Integer(7));

    // The reads after the commands see them; a failure later in the round trip undoes them.
    d.SetParam("z", db::Value::Integer(0));
    // d divides by zero last, after both updates and the read. The whole transaction is rolled
    // back and after is not left open.
    EXPECT_THROW(db::RunTogether({db::Together::Exec(first), db::Together::Exec(second),
                                  db::Together::Open(after), db::Together::Open(d)}),
                 db::DatabaseError);
    EXPECT_FALSE(after.Active());
    // Both descriptions are unchanged, so the two updates that had already run were undone.
    EXPECT_EQ(database.Scalar("select string_agg(descricao, ',' order by codproduto) from produto"),
              "Arroz,Feijão");

    d.SetParam("z", db::Value::Integer(5));
    db::RunTogether({db::Together::Exec(first), db::Together::Exec(second),
                     db::Together::Open(after), db::Together::Open(d)});
    // after ran after first in the same transaction, so it reads the new description.
    EXPECT_EQ(after.Field("descricao").AsString(), "Arroz 5kg");
    EXPECT_EQ(d.Field("q").AsInteger(), 2);
    EXPECT_EQ(database.Scalar("select string_agg(descricao, ',' order by codproduto) from produto"),
              "Arroz 5kg,Feijão 1kg");

    // Held changes applied together: kept held when the round trip fails, the rows' content
    // once it succeeds.
    const db::QueryDef tab{
        "TabProduct",
        db::SqlText("select codproduto, descricao from produto where codproduto = :id"),
        db::SqlText("insert into produto (codproduto, descricao) values (:codproduto, :descricao)"),
        db::SqlText(
            "update produto set descricao = :descricao where codproduto = :old_codproduto")};
    // added is opened on :id 0, which matches no product, so it can append. edited is opened on
    // product 7.
    db::Query added(conn, tab), edited(conn, tab);
    added.SetParam("id", db::Value::Integer(0));
    edited.SetParam("id", db::Value::Integer(7));
    added.Open();
    edited.Open();
    added.Append();
    added.SetField("codproduto", db::Value::Integer(9));
    added.SetField("descricao", db::Value::Text("Sal"));
    edited.Edit();
    edited.SetField("descricao", db::Value::Text(std::string(300, 'x')));  // longer than the column
    // edited's update fails, so added's insert in the same round trip is undone too.
    EXPECT_THROW(db::RunTogether({db::Together::Apply(added), db::Together::Apply(edited)}),
                 db::DatabaseError);
    // added still holds its appended row, so the same Apply can be run again.
    EXPECT_TRUE(added.Editing());
    EXPECT_EQ(database.Scalar("select count(*) from produto where codproduto = 9"), "0");
    edited.SetField("descricao", db::Value::Text("Arroz 1kg"));
    db::RunTogether({db::Together::Apply(added), db::Together::Apply(edited)});
    EXPECT_FALSE(added.Editing());
    // After a successful Apply, edited's field keeps the value that was written.
    EXPECT_EQ(edited.Field("descricao").AsString(), "Arroz 1kg");
    EXPECT_EQ(database.Scalar("select string_agg(descricao, ',' order by codproduto) from produto"),
              "Arroz 1kg,Feijão 1kg,Sal");
    // Both the failing and the successful round trip used the fixture's one session.
    EXPECT_EQ(conn.SessionCount(), 1u);
}

// The DatabaseError message carries the server's own error text, which names the missing table.
TEST_F(QueryLayer, ReportsTheServersErrorText) {
    const db::QueryDef def{"QMissing", db::SqlText("select * from no_such_table"), {}, {}};
    db::Query q(conn, def);
    try {
        q.Open();
        FAIL() << "expected an error";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos);
    }
}

}  // namespace
}  // namespace monitor
