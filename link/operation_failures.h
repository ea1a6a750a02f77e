#pragma once
// What an operation of Appl does with a failure it did not expect (an exception inside it, out
// of memory included). Each operation reports in one fixed way: it raises error -100 to the
// caller with its source and a description, it shows an information message box and returns the
// result it had reached, or it reports nothing beyond that result. This file holds which
// operation does what and the texts; the COM class carries it out.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qx::link {

// A numbered failure raised inside the link (the numbers callers know from automation errors).
class LinkError : public std::runtime_error {
 public:
  LinkError(std::int32_t number, const std::string& description) : std::runtime_error(description), number_(number) {}
  std::int32_t Number() const { return number_; }

 private:
  std::int32_t number_;
};

// Error numbers of the failures the link raises or catches.
inline constexpr std::int32_t kInvalidCall = 5;          // any other unexpected failure
inline constexpr std::int32_t kOutOfMemory = 7;          // an allocation failed
inline constexpr std::int32_t kSubscriptOutOfRange = 9;  // a version without its three parts

struct CaughtError {
  std::int32_t Number = 0;
  std::string Description;
};

// The exception now being handled as a numbered error. Call it only inside a catch block.
CaughtError CurrentError();

enum class FailureReport {
  Raise,       // error -100 with Source and Text as its description
  MessageBox,  // an information message box showing Text; the result reached is returned
  ResultOnly,  // nothing but the result reached
};

struct OperationFailure {
  FailureReport Report = FailureReport::Raise;
  std::string Source;  // Raise only
  std::string Text;    // Raise: the description; MessageBox: the message
};

// How the operation `method` (the name of the COM method) reports `error`.
OperationFailure FailureOf(const std::string& method, const CaughtError& error);

}  // namespace qx::link
