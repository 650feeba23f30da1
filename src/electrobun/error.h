#pragma once

// The project's one error type: a small value that carries its exact text and,
// for wrapped errors ("prefix: %w"), the error it wraps. No exceptions cross
// module borders; operations return Result<T> or Status instead.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ov {

struct Error {
  std::string text;
  // The wrapped error when this one was made by wrap(); null otherwise.
  std::shared_ptr<const Error> cause;

  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}

  // "<prefix><cause's text>", keeping the cause reachable.
  static Error wrap(std::string prefix, Error cause) {
    Error e(std::move(prefix) + cause.text);
    e.cause = std::make_shared<const Error>(std::move(cause));
    return e;
  }
};

// A value or an error. An error may have an empty text; it is still an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Nothing, or an error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const& { return *err_; }
  Error&& error() && { return std::move(*err_); }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

}  // namespace ov
