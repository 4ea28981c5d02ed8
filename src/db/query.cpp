/*
 * Turns SQL with named parameters into libpq's numbered form, and reads and writes values as text.
 * A Query binds its parameters by name, runs its statement through the Connection, and loads the
 * result into rows of Values, converting each field from the session's encoding to UTF-8. Edit and
 * Append copy into buffer_, which SetField changes. Apply sends the definition's insert or update
 * bound from that buffer, and only then moves the buffer into rows_. RunTogether collects the same
 * PreparedCalls from several queries and sends them as one round trip. It updates each query only
 * after the whole batch has succeeded.
 */
#include "db/query.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace monitor::db {
namespace {

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The counter is atomic, so texts built on different threads still get distinct names: the first
// SqlText is prepared as "monitor_1", the next as "monitor_2".
std::string NextStatementName() {
    static std::atomic<int> counter{0};
    return "monitor_" + std::to_string(++counter);
}

// Field() returns a reference, so reading past the last row needs a null Value that outlives the
// call.
const Value kNull;

}  // namespace

// Converts the text in one pass. For example, "where a = :id and b = :id::int" becomes "where a =
// $1 and b = $1::int" with names_ {"id"}: the name stops at the first ':' of the cast, and that
// "::" is then copied whole.
SqlText::SqlText(std::string_view named) : named_(named), statement_(NextStatementName()) {
    numbered_.reserve(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        const char c = named[i];
        // A quote that is never closed copies the rest of the text. Setting i to stop - 1 lets the
        // loop's ++i land just past the closing quote.
        if (c == '\'' || c == '"') {  // copy quoted text unchanged
            const std::size_t end = named.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? named.size() : end + 1;
            numbered_.append(named.substr(i, stop - i));
            i = stop - 1;
        } else if (c == ':' && i + 1 < named.size() && named[i + 1] == ':') {
            numbered_ += "::";
            ++i;
        } else if (c == ':' && i + 1 < named.size() && IsNameStart(named[i + 1])) {
            std::size_t end = i + 1;
            while (end < named.size() && IsNameChar(named[end])) ++end;
            std::string name(named.substr(i + 1, end - i - 1));
            std::size_t index = 0;
            while (index < names_.size() && names_[index] != name) ++index;
            if (index == names_.size()) names_.push_back(std::move(name));
            numbered_ += '$' + std::to_string(index + 1);
            i = end - 1;
        } else {
            numbered_ += c;
        }
    }
}

Value Value::Double(double v) {
    // The shortest text that reads back as the same double: 0.1 stays "0.1" in a numeric column.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return Value(std::string(buf, ec == std::errc() ? end : buf));
}

// Null reads 0. If the whole text is not a plain integer, strtod is tried and the result is cast
// toward zero: "12.9" fails the full from_chars match, reads as 12.9 and returns 12. A non-finite
// result, such as "NaN", and text strtod cannot read both throw.
std::int64_t Value::AsInteger() const {
    if (!text_) return 0;
    const std::string& t = *text_;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && ptr == t.data() + t.size()) return v;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end != t.c_str() && *end == '\0' && std::isfinite(d)) return static_cast<std::int64_t>(d);
    throw DatabaseError("\"" + t + "\" is not a valid integer value");
}

// Unlike AsInteger, non-finite values pass. Leading spaces fail from_chars but are skipped by
// strtod, so " 3" reads 3. Trailing text such as "3x" throws.
double Value::AsDouble() const {
    if (!text_) return 0.0;
    // The server's own forms ("12.5", "-3", "1e+20", "NaN", "Infinity") read without the C
    // library's locale machinery; anything else as strtod reads it.
    double value = 0.0;
    const char* first = text_->data();
    const char* last = first + text_->size();
    if (const auto [ptr, ec] = std::from_chars(first, last, value);
        ec == std::errc() && ptr == last) {
        return value;
    }
    char* end = nullptr;
    const double d = std::strtod(text_->c_str(), &end);
    if (end == text_->c_str() || *end != '\0') {
        throw DatabaseError("\"" + *text_ + "\" is not a valid floating point value");
    }
    return d;
}

// Only "t", "true" and "1" are true. Any other text, "T" or "yes" included, reads false without an
// error.
bool Value::AsBoolean() const {
    if (!text_) return false;
    return *text_ == "t" || *text_ == "true" || *text_ == "1";
}

// Empty text reads like null. A parse failure is raised again as DatabaseError, so callers catch a
// single exception type.
TDateTime Value::AsDateTime() const {
    if (!text_ || text_->empty()) return TDateTime{};
    try {
        return ParseSqlDateTime(*text_);
    } catch (const std::invalid_argument& e) {
        throw DatabaseError(e.what());
    }
}

// Only names in the selection's text get an entry, starting as null. SetParam rejects all others,
// so a parameter named only by the insert or update text can never be set, and binding it throws.
Query::Query(Connection& connection, const QueryDef& def) : connection_(&connection), def_(&def) {
    for (const std::string& name : def.sql.ParamNames()) params_.emplace(name, Value());
}

void Query::SetParam(std::string_view name, Value value) {
    auto it = params_.find(name);
    if (it == params_.end()) {
        throw DatabaseError(def_->name + ": parameter '" + std::string(name) + "' not found");
    }
    it->second = std::move(value);
}

const Value& Query::Param(std::string_view name) const {
    auto it = params_.find(name);
    if (it == params_.end()) {
        throw DatabaseError(def_->name + ": parameter '" + std::string(name) + "' not found");
    }
    return it->second;
}

// Names come in ParamNames order, so bound[k] is the value of $(k+1). For an update "set qtd =
// :qtd where id = :old_id", qtd is taken from the held row and old_id from the row as read. When
// old is null (an insert), ":old_x" falls through to the query's own parameters.
std::vector<ParamValue> Query::Bind(const SqlText& sql, const std::vector<Value>* current,
                                    const std::vector<Value>* old) const {
    std::vector<ParamValue> bound;
    bound.reserve(sql.ParamNames().size());
    for (const std::string& name : sql.ParamNames()) {
        // A field of the held change first, then the value a field had when read, then the
        // query's own parameter.
        if (current != nullptr) {
            // FieldPosition returns fields_.size() for an unknown name, so i < size means the
            // field exists.
            if (const std::size_t i = FieldPosition(name); i < fields_.size()) {
                bound.push_back((*current)[i].Raw());
                continue;
            }
        }
        if (old != nullptr && name.starts_with("old_")) {
            bound.push_back((*old)[FieldIndex(std::string_view(name).substr(4))].Raw());
        } else if (auto p = params_.find(name); p != params_.end()) {
            bound.push_back(p->second.Raw());
        } else {
            throw DatabaseError(def_->name + ": no value for parameter '" + name + "'");
        }
    }
    return bound;
}

// The name and sql pointers point into def_, so the QueryDef must outlive the call. Only the
// query's own parameters are bound here.
PreparedCall Query::Statement() const {
    return {&def_->sql.StatementName(), &def_->sql.Numbered(), Bind(def_->sql, nullptr, nullptr)};
}

// Closing first means a failed run leaves the query closed. Passing true marks it a selection, so
// a session lost on the way is retried once.
void Query::Open() {
    Close();
    const PreparedCall call = Statement();
    Load(connection_->ExecPrepared(*call.name, *call.sql, call.params, true));
}

// calls and sent grow together, so results[i] belongs to sent[i] even when Apply entries without a
// held change are skipped. An empty list sends nothing.
void RunTogether(const std::vector<Together>& statements) {
    if (statements.empty()) return;
    Connection* connection = statements.front().query->connection_;
    std::vector<PreparedCall> calls;
    std::vector<const Together*> sent;  // the statement of each call
    calls.reserve(statements.size());
    for (const Together& s : statements) {
        Query& query = *s.query;
        if (query.connection_ != connection) {
            throw DatabaseError(query.Name() + ": run together with queries of another connection");
        }
        if (s.kind == Together::Kind::Apply) {
            std::optional<PreparedCall> change = query.HeldChange();
            if (!change) continue;  // nothing held, as Apply() would find
            calls.push_back(std::move(*change));
        } else {
            calls.push_back(query.Statement());
            calls.back().selection = s.kind == Together::Kind::Open;
        }
        sent.push_back(&s);
    }
    // Queries to open or execute are closed before sending, so a failure leaves none of them open.
    // Apply entries keep their held change until the batch succeeds.
    for (const Together* s : sent) {
        if (s->kind != Together::Kind::Apply) s->query->Close();
    }
    std::vector<Result> results = connection->ExecPreparedTogether(calls);
    // Runs only if ExecPreparedTogether returned. Exec results are dropped, so no affected-row
    // count is reported for them.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i]->kind == Together::Kind::Open) sent[i]->query->Load(results[i]);
        if (sent[i]->kind == Together::Kind::Apply) sent[i]->query->Applied();
    }
}

void OpenTogether(std::initializer_list<Query*> queries) {
    std::vector<Together> statements;
    statements.reserve(queries.size());
    for (Query* query : queries) statements.push_back(Together::Open(*query));
    RunTogether(statements);
}

// Replaces fields and rows and puts the cursor on row 0. A null field stays a null Value, distinct
// from empty text. Other fields are read by their length and converted with the current session's
// ServerText.
void Query::Load(const Result& res) {
    Close();
    PGresult* r = res.get();
    const int nfields = PQnfields(r);
    const int ntuples = PQntuples(r);
    const ServerText& text = connection_->Text();
    fields_.reserve(static_cast<std::size_t>(nfields));
    for (int f = 0; f < nfields; ++f) fields_.emplace_back(PQfname(r, f));
    rows_.reserve(static_cast<std::size_t>(ntuples));
    for (int t = 0; t < ntuples; ++t) {
        std::vector<Value>& row = rows_.emplace_back();
        row.reserve(static_cast<std::size_t>(nfields));
        for (int f = 0; f < nfields; ++f) {
            row.push_back(
                PQgetisnull(r, t, f)
                    ? Value()
                    : Value::Text(text.FromServer(std::string_view(
                          PQgetvalue(r, t, f), static_cast<std::size_t>(PQgetlength(r, t, f))))));
        }
    }
    active_ = true;
}

// Also drops any held change. Parameters are kept, so Open can run the same statement again.
void Query::Close() noexcept {
    fields_.clear();
    rows_.clear();
    row_ = 0;
    active_ = false;
    mode_ = Mode::Browse;
    buffer_.clear();
}

// Not marked as a selection, so a lost session fails instead of writing twice. PQcmdTuples gives
// the count as text, and an empty string becomes 0.
std::int64_t Query::ExecSQL() {
    Close();
    const PreparedCall call = Statement();
    Result res = connection_->ExecPrepared(*call.name, *call.sql, call.params);
    const char* affected = PQcmdTuples(res.get());
    return affected != nullptr && *affected != '\0' ? std::atoll(affected) : 0;
}

// Stops at rows_.size(), the position Eof reports.
void Query::Next() noexcept {
    if (row_ < rows_.size()) ++row_;
}

// When two fields share a name, only the first can be reached.
std::size_t Query::FieldPosition(std::string_view name) const noexcept {
    // Most fields differ from the name in length or in their first letter: those are passed
    // over without a call to compare them.
    const auto same = [name](const std::string& field) {
        return field.size() == name.size() && (name.empty() || field[0] == name[0]) &&
               std::string_view(field) == name;
    };
    std::size_t i = 0;
    while (i < fields_.size() && !same(fields_[i])) ++i;
    return i;
}

std::size_t Query::FieldIndex(std::string_view name) const {
    if (const std::size_t i = FieldPosition(name); i < fields_.size()) return i;
    throw DatabaseError(def_->name + ": field '" + std::string(name) + "' not found");
}

bool Query::HasField(std::string_view name) const {
    for (const std::string& f : fields_) {
        if (f == name) return true;
    }
    return false;
}

// While editing or appending, the held buffer is read instead of the row. The reference becomes
// invalid once Load, Close or Applied changes the vectors.
const Value& Query::Field(std::string_view name) const {
    const std::size_t index = FieldIndex(name);
    if (mode_ != Mode::Browse) return buffer_[index];
    return row_ < rows_.size() ? rows_[row_][index] : kNull;
}

void Query::Edit() {
    if (!active_ || Eof()) throw DatabaseError(def_->name + ": no current row to edit");
    buffer_ = rows_[row_];
    mode_ = Mode::Edit;
}

// The new row is sized to the loaded fields, all null, and rows_ is unchanged until Applied.
void Query::Append() {
    if (!active_) throw DatabaseError(def_->name + ": query is not open");
    buffer_.assign(fields_.size(), Value());
    mode_ = Mode::Insert;
}

void Query::SetField(std::string_view name, Value value) {
    if (mode_ == Mode::Browse) throw DatabaseError(def_->name + ": not in edit mode");
    buffer_[FieldIndex(name)] = std::move(value);
}

// Insert mode uses insertSql and Edit mode uses updateSql. An empty text means the definition
// cannot write, so this throws. Only an edit has old values to bind.
std::optional<PreparedCall> Query::HeldChange() const {
    if (mode_ == Mode::Browse) return std::nullopt;
    const SqlText& sql = mode_ == Mode::Insert ? def_->insertSql : def_->updateSql;
    if (sql.Empty()) throw DatabaseError(def_->name + ": the query cannot be changed");
    const std::vector<Value>* old = mode_ == Mode::Edit ? &rows_[row_] : nullptr;
    return PreparedCall{&sql.StatementName(), &sql.Numbered(), Bind(sql, &buffer_, old)};
}

// An edit replaces the current row. An insert is added at the end and becomes the current row.
void Query::Applied() noexcept {
    if (mode_ == Mode::Edit) {
        rows_[row_] = std::move(buffer_);
    } else {
        rows_.push_back(std::move(buffer_));
        row_ = rows_.size() - 1;
    }
    buffer_.clear();
    mode_ = Mode::Browse;
}

// If ExecPrepared throws, Applied is skipped and the change stays held, so it can be applied again
// or cancelled.
void Query::Apply() {
    std::optional<PreparedCall> change = HeldChange();
    if (!change) return;
    connection_->ExecPrepared(*change->name, *change->sql, change->params);
    Applied();  // the held change is now the row's content
}

// The rows and the cursor are untouched; only the held change is dropped.
void Query::Cancel() noexcept {
    buffer_.clear();
    mode_ = Mode::Browse;
}

// fields_ and active_ stay as they were, so Field and Append still work on the empty set.
void Query::ClearRows() noexcept {
    Cancel();
    rows_.clear();
    row_ = 0;
}

}  // namespace monitor::db
