#pragma once
// A thin RAII layer over the SQLite C API: an owned connection, prepared
// statements that finalize themselves, positional binding of the store's
// value kinds, and column reads that refuse values of the wrong type
// (NULL in a required field, non-UTF-8 text, a text where a number belongs).

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velmarin::db {

// The error of a read that needs exactly one row and found none.
inline constexpr std::string_view kNoRowsError = "Query returned no rows";
// The error of every call on a store closed for quitting (a null connection).
inline constexpr std::string_view kStoreClosed = "The local database is closed";

struct ConnectionCloser {
  void operator()(sqlite3* connection) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Opens (creating when missing) `file` read-write, without URI file names
// and without SQLite's own connection mutex: the caller serialises all use.
Result<Connection> open_connection(const std::filesystem::path& file);
// Opens an existing `file` for reading only, likewise; for reading a table
// on several threads at once, one connection each.
Result<Connection> open_reading_connection(const std::filesystem::path& file);

// SQLite's message for the last failure on `connection`.
std::string last_error(sqlite3* connection);

// Runs one or more statements separated by semicolons, without parameters.
Result<void> execute_batch(sqlite3* connection, const char* sql);

// Runs `writes` between BEGIN IMMEDIATE and COMMIT: what they wrote is kept
// when they and the commit succeed, and nothing of it otherwise.
Result<void> in_transaction(sqlite3* connection, const std::function<Result<void>()>& writes);

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};

class Statement {
 public:
  static Result<Statement> prepare(sqlite3* connection, std::string_view sql);

  // Binds ?1, ?2, ... in order. Each argument is a text, an optional text,
  // an integer, a float or an optional float; an absent optional binds NULL.
  template <class... Args>
  Result<void> bind_all(const Args&... args) {
    int index = 0;
    Result<void> outcome;
    ((outcome ? (outcome = bind(++index, args), 0) : 0), ...);
    return outcome;
  }

  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, const std::optional<std::string>& text);
  Result<void> bind(int index, std::int64_t number);
  Result<void> bind(int index, int number) { return bind(index, std::int64_t{number}); }
  Result<void> bind(int index, double number);
  Result<void> bind(int index, const std::optional<double>& number);

  // Advances to the next row: true when a row is ready, false when done.
  Result<bool> step();

  // Binds `args` afresh and steps until done. It may be called again, so one
  // prepared statement can write many rows (preparing it again for each row
  // costs more than the write itself).
  template <class... Args>
  Result<void> run(const Args&... args) {
    sqlite3_reset(statement_.get());
    if (auto bound = bind_all(args...); !bound) return bound;
    while (true) {
      auto row = step();
      if (!row) return row.take_error();
      if (!*row) return ok();
    }
  }

  // Column reads of the current row; a failure names the column.
  Result<std::string> text(int column) const;
  // The same checks without a copy: valid until the next step.
  Result<std::string_view> text_view(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> integer(int column) const;
  Result<double> real(int column) const;
  Result<std::optional<double>> optional_real(int column) const;

  sqlite3_stmt* get() const { return statement_.get(); }

 private:
  Statement(sqlite3* connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}
  Error column_error(int column, std::string_view problem) const;

  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

// Reads the columns of the current row one after another, remembering the
// first column that could not be read; `finish` then gives the value or that
// error.
class ColumnReader {
 public:
  explicit ColumnReader(const Statement& row, int first = 0) : row_(row), next_(first) {}

  std::string text() { return take(row_.text(next_++), std::string{}); }
  std::optional<std::string> optional_text() { return take(row_.optional_text(next_++), std::optional<std::string>{}); }
  std::int64_t integer() { return take(row_.integer(next_++), std::int64_t{0}); }
  double real() { return take(row_.real(next_++), 0.0); }
  std::optional<double> optional_real() { return take(row_.optional_real(next_++), std::optional<double>{}); }

  template <class T>
  Result<T> finish(T value) {
    if (error_) return *error_;
    return value;
  }

 private:
  template <class T>
  T take(Result<T> read, T fallback) {
    if (read) return std::move(*read);
    if (!error_) error_ = read.take_error();
    return fallback;
  }

  const Statement& row_;
  int next_;
  std::optional<Error> error_;
};

// Prepares `sql`, binds `args`, and steps until the statement is done.
// Returns the number of rows the statement changed.
template <class... Args>
Result<std::int64_t> execute(sqlite3* connection, std::string_view sql, const Args&... args) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return statement.take_error();
  if (auto done = statement->run(args...); !done) return done.take_error();
  return static_cast<std::int64_t>(sqlite3_changes64(connection));
}

// execute() for callers that need no count of changed rows.
template <class... Args>
Result<void> run(sqlite3* connection, std::string_view sql, const Args&... args) {
  auto changed = execute(connection, sql, args...);
  if (!changed) return changed.take_error();
  return ok();
}

// Reads the single integer of a "SELECT COUNT(*) ..." style statement.
template <class... Args>
Result<std::int64_t> query_integer(sqlite3* connection, std::string_view sql, const Args&... args) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return statement.take_error();
  if (auto bound = statement->bind_all(args...); !bound) return bound.take_error();
  auto row = statement->step();
  if (!row) return row.take_error();
  if (!*row) return fail(std::string(kNoRowsError));
  return statement->integer(0);
}

// The file's data version as this connection sees it: it changes whenever
// another connection commits to the file, never for this one's own writes.
inline Result<std::int64_t> data_version(sqlite3* connection) {
  return query_integer(connection, "PRAGMA data_version");
}

// What a list read does with a row whose columns cannot be read.
enum class UnreadableRow { fail_call, skip };

// Steps through every row of a prepared and bound statement, turning each
// into a T with `read_row` (Statement& -> Result<T>). A stepping failure
// (I/O, corruption) always fails the call; an unreadable row fails it or is
// skipped as `policy` says.
template <class T, class ReadRow>
Result<std::vector<T>> read_rows(Statement& statement, UnreadableRow policy, ReadRow read_row) {
  std::vector<T> rows;
  while (true) {
    auto has_row = statement.step();
    if (!has_row) return has_row.take_error();
    if (!*has_row) return rows;
    Result<T> row = read_row(statement);
    if (row) {
      rows.push_back(std::move(*row));
    } else if (policy == UnreadableRow::fail_call) {
      return row.take_error();
    }
  }
}

// Prepares `sql`, binds `args` and reads every row (see read_rows).
template <class T, class ReadRow, class... Args>
Result<std::vector<T>> query_rows(sqlite3* connection, std::string_view sql, UnreadableRow policy, ReadRow read_row,
                                  const Args&... args) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return statement.take_error();
  if (auto bound = statement->bind_all(args...); !bound) return bound.take_error();
  return read_rows<T>(*statement, policy, read_row);
}

// Reads exactly one row; no row is the kNoRowsError error.
template <class T, class ReadRow, class... Args>
Result<T> query_one(sqlite3* connection, std::string_view sql, ReadRow read_row, const Args&... args) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return statement.take_error();
  if (auto bound = statement->bind_all(args...); !bound) return bound.take_error();
  auto has_row = statement->step();
  if (!has_row) return has_row.take_error();
  if (!*has_row) return fail(std::string(kNoRowsError));
  return read_row(*statement);
}

// Reads at most one row; no row gives none.
template <class T, class ReadRow, class... Args>
Result<std::optional<T>> query_optional(sqlite3* connection, std::string_view sql, ReadRow read_row,
                                        const Args&... args) {
  auto statement = Statement::prepare(connection, sql);
  if (!statement) return statement.take_error();
  if (auto bound = statement->bind_all(args...); !bound) return bound.take_error();
  auto has_row = statement->step();
  if (!has_row) return has_row.take_error();
  if (!*has_row) return std::optional<T>{};
  Result<T> row = read_row(*statement);
  if (!row) return row.take_error();
  return std::optional<T>(std::move(*row));
}

}  // namespace velmarin::db
