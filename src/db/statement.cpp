#include "db/statement.h"

#include "core/unicode.h"

namespace velmarin::db {
namespace {

std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

}  // namespace

void ConnectionCloser::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

namespace {
Result<Connection> open_with(const std::filesystem::path& file, int flags) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(raw);
  if (code != SQLITE_OK) {
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code);
    return fail(std::move(message));
  }
  sqlite3_extended_result_codes(raw, 0);
  return connection;
}
}  // namespace

Result<Connection> open_connection(const std::filesystem::path& file) {
  return open_with(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Result<Connection> open_reading_connection(const std::filesystem::path& file) {
  return open_with(file, SQLITE_OPEN_READONLY);
}

std::string last_error(sqlite3* connection) { return sqlite3_errmsg(connection); }

Result<void> execute_batch(sqlite3* connection, const char* sql) {
  if (!connection) return fail(std::string(kStoreClosed));
  char* message = nullptr;
  if (sqlite3_exec(connection, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : last_error(connection);
    sqlite3_free(message);
    return fail(std::move(text));
  }
  return ok();
}

Result<void> in_transaction(sqlite3* connection, const std::function<Result<void>()>& writes) {
  if (auto begun = execute_batch(connection, "BEGIN IMMEDIATE"); !begun) return begun;
  auto written = writes();
  if (written) written = execute_batch(connection, "COMMIT");
  if (!written && !sqlite3_get_autocommit(connection)) static_cast<void>(execute_batch(connection, "ROLLBACK"));
  return written;
}

Result<Statement> Statement::prepare(sqlite3* connection, std::string_view sql) {
  if (!connection) return fail(std::string(kStoreClosed));
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return fail(last_error(connection));
  }
  return Statement(connection, raw);
}

namespace {
Result<void> bind_outcome(sqlite3* connection, int code) {
  if (code != SQLITE_OK) return fail(last_error(connection));
  return ok();
}
}  // namespace

Result<void> Statement::bind(int index, std::string_view text) {
  return bind_outcome(connection_, sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(),
                                                       SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return bind_outcome(connection_, sqlite3_bind_null(statement_.get(), index));
  return bind(index, std::string_view(*text));
}

Result<void> Statement::bind(int index, std::int64_t number) {
  return bind_outcome(connection_, sqlite3_bind_int64(statement_.get(), index, number));
}

Result<void> Statement::bind(int index, double number) {
  return bind_outcome(connection_, sqlite3_bind_double(statement_.get(), index, number));
}

Result<void> Statement::bind(int index, const std::optional<double>& number) {
  if (!number) return bind_outcome(connection_, sqlite3_bind_null(statement_.get(), index));
  return bind(index, *number);
}

Result<bool> Statement::step() {
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return fail(last_error(connection_));
}

Error Statement::column_error(int column, std::string_view problem) const {
  const char* name = sqlite3_column_name(statement_.get(), column);
  return fail("Invalid column " + std::string(name ? name : "?") + " at index " + std::to_string(column) + ": " +
              std::string(problem));
}

Result<std::string_view> Statement::text_view(int column) const {
  const int type = sqlite3_column_type(statement_.get(), column);
  if (type != SQLITE_TEXT) {
    return column_error(column, "expected text, found " + std::string(type_name(type)));
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column));
  const std::string_view value(bytes ? bytes : "", bytes ? length : 0);
  if (!unicode::is_valid_utf8(value)) return column_error(column, "text is not valid UTF-8");
  return value;
}

Result<std::string> Statement::text(int column) const {
  auto value = text_view(column);
  if (!value) return value.take_error();
  return std::string(*value);
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::optional<std::string>{};
  auto value = text(column);
  if (!value) return value.take_error();
  return std::optional<std::string>(std::move(*value));
}

Result<std::int64_t> Statement::integer(int column) const {
  const int type = sqlite3_column_type(statement_.get(), column);
  if (type != SQLITE_INTEGER) {
    return column_error(column, "expected an integer, found " + std::string(type_name(type)));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_.get(), column));
}

Result<double> Statement::real(int column) const {
  const int type = sqlite3_column_type(statement_.get(), column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
    return column_error(column, "expected a number, found " + std::string(type_name(type)));
  }
  return sqlite3_column_double(statement_.get(), column);
}

Result<std::optional<double>> Statement::optional_real(int column) const {
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::optional<double>{};
  auto value = real(column);
  if (!value) return value.take_error();
  return std::optional<double>(*value);
}

}  // namespace velmarin::db
