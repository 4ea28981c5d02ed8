#include <gtest/gtest.h>

#include <string>

#include "common/date_time.h"
#include "store/activity_queries.h"
#include "store/exchange_queries.h"
#include "store/exchange_types.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::TestDatabase;

class ExchangeLog : public ::testing::Test {
  protected:
    ExchangeLog() {
        connection.Params() = database.Params();
        connection.Open();
    }
    void Exchange(const std::string& time, const std::string& type, int status, int codvenda) {
        database.Exec(
            "insert into logst (tipo, datahorasolicitacao, codigoresposta, codvenda) "
            "values ('" +
            type + "', '" + time + "', " + std::to_string(status) + ", " +
            std::to_string(codvenda) + ")");
    }

    TestDatabase database;
    db::Connection connection;
};

// Every type the monitor logs fits the column of the store's own schema, and goes in as it is.
TEST_F(ExchangeLog, TypesFitTheTypeColumn) {
    EXPECT_EQ(database.Scalar("select character_maximum_length from information_schema.columns "
                              "where table_name = 'logst' and column_name = 'tipo'"),
              std::to_string(exchange_type::kColumnWidth));
    for (const std::string_view type : exchange_type::kAll) {
        database.Exec("insert into logst (tipo) values (" + exchange_type::SqlLiteral(type) + ")");
    }
    EXPECT_EQ(database.Scalar("select string_agg(tipo, ',' order by id) from logst"),
              "EnviarVenda,PROMOCAO,GetReenvioMovimento,GetReenvioFechamento");
}

// The index on the log's time is made once, and one the store already has is used instead.
TEST_F(ExchangeLog, TimeIndexMadeOnce) {
    const std::string count =
        "select count(*) from pg_indexes where tablename = 'logst' and indexdef like "
        "'%(datahorasolicitacao)%'";
    EnsureLogTimeIndex(connection);
    EnsureLogTimeIndex(connection);
    EXPECT_EQ(database.Scalar(count), "1");

    TestDatabase other;
    other.Exec("create index logst_quando on logst (datahorasolicitacao, id)");
    db::Connection otherConnection;
    otherConnection.Params() = other.Params();
    otherConnection.Open();
    EnsureLogTimeIndex(otherConnection);
    EXPECT_EQ(other.Scalar(count), "0");
    EXPECT_EQ(other.Scalar("select count(*) from pg_indexes where tablename = 'logst'"), "2");
}

// The views read the log from a point on, and still see that a cancellation follows its sale's
// accepted upload when that upload lies just before the point.
TEST_F(ExchangeLog, CancellationAcrossTheStartOfARead) {
    EnsureLogTimeIndex(connection);
    Exchange("2024-05-01 23:55:00", "EnviarVenda", 200, 7);  // the sale, the day before
    Exchange("2024-05-02 00:01:00", "EnviarVenda", 200, 7);  // its cancellation
    Exchange("2024-05-02 00:02:00", "EnviarVenda", 200, 8);
    Exchange("2024-05-02 09:00:00", "EnviarVenda", 200, 8);  // a resend, hours later
    Exchange("2024-05-02 09:01:00", "PROMOCAO", 200, 0);

    const auto days = ActivityQueries(connection).SalesPerDay(EncodeDateTime(2024, 5, 2, 8, 0, 0));
    ASSERT_EQ(days.size(), 1U);
    EXPECT_EQ(days[0].sales, 1);  // 8, sent twice
    EXPECT_EQ(days[0].cancellations, 1);

    // The newest four: the cancellation's sale is the fifth row back.
    const auto rows = ActivityQueries(connection).Latest(4);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].type, "PROMOCAO");
    EXPECT_FALSE(rows[1].cancellation);  // the resend
    EXPECT_FALSE(rows[2].cancellation);
    EXPECT_TRUE(rows[3].cancellation);
    EXPECT_EQ(rows[3].codvenda, 7);

    ExchangeQueries exchanges(connection);
    EXPECT_EQ(exchanges.NewestSuccess(EncodeDateTime(2024, 5, 2, 0, 0, 0)),
              EncodeDateTime(2024, 5, 2, 9, 1, 0));
    EXPECT_EQ(exchanges.NewestSuccess(EncodeDateTime(2024, 5, 3, 0, 0, 0)), std::nullopt);
}

}  // namespace
}  // namespace monitor
