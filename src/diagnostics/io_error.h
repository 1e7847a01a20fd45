#pragma once
// The failure value of every console and file operation, with its debug form
// (the I/O error detail) and its plain form (the I/O error text).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace wexmoor {

enum class ErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

inline constexpr int kErrorKindCount = 42;

// The kind's name exactly as it is shown, e.g. "NotFound".
std::string_view kind_name(ErrorKind kind);
// Short lower-case description used in the plain form, e.g. "entity not found".
std::string_view kind_description(ErrorKind kind);
// The kind of a Linux error number; unlisted numbers give Uncategorized.
ErrorKind kind_of_errno(int error_number);

// The C library's message for an error number (XSI strerror_r, 128-byte buffer,
// invalid UTF-8 replaced by U+FFFD). Ends the run if the C library reports failure.
std::string system_message(int error_number);

// Fixed messages of the errors the input/output layer detects itself.
inline constexpr std::string_view kInvalidUtf8Message = "stream did not contain valid UTF-8";
inline constexpr std::string_view kWriteWholeBufferMessage = "failed to write whole buffer";
inline constexpr std::string_view kNulInFileNameMessage =
    "file name contained an unexpected NUL byte";

class IoError {
 public:
  static IoError system(int error_number);
  static IoError message(ErrorKind kind, std::string_view fixed_message);
  static IoError kind_only(ErrorKind kind);
  static IoError wrapped(ErrorKind kind, std::string inner_detail, std::string inner_text);

  ErrorKind kind() const;
  // The error number of a system error, or 0 for the other contents.
  int os_code() const;

  // Debug form: `Os { code: 2, kind: NotFound, message: "..." }`, `Kind(OutOfMemory)`,
  // `Error { kind: InvalidData, message: "..." }`, `Custom { kind: .., error: .. }`.
  std::string detail() const;
  // Plain form: "No such file or directory (os error 2)", the message, ...
  std::string text() const;

 private:
  struct System {
    int code;
  };
  struct Message {
    ErrorKind kind;
    std::string_view text;
  };
  struct KindOnly {
    ErrorKind kind;
  };
  struct Wrapped {
    ErrorKind kind;
    std::string inner_detail;
    std::string inner_text;
  };
  explicit IoError(std::variant<System, Message, KindOnly, Wrapped> content)
      : content_(std::move(content)) {}
  std::variant<System, Message, KindOnly, Wrapped> content_;
};

}  // namespace wexmoor
