/*
 * Builds the failure values of input and output and turns them into a kind, a debug form and a
 * plain form. An IoError holds one of four contents in a variant, and its queries choose their
 * answer by the content held. A system error stores just its number; its kind and message are
 * worked out when asked for, through kind_of_errno and system_message. The other three carry their
 * kind from creation, and their texts come from the caller or from the kind table.
 */
#include "diagnostics/io_error.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "diagnostics/fatal_report.h"
#include "diagnostics/text_forms.h"
#include "support/utf8.h"

#if defined(__GLIBC__)
// With _GNU_SOURCE (always on under g++) <string.h> gives the GNU strerror_r, which
// returns a pointer; the XSI form, which fills the buffer and returns a status, is
// exported by glibc under this name.
extern "C" int __xpg_strerror_r(int error_number, char* buffer, std::size_t size) noexcept;
#endif

namespace wexmoor {
namespace {

// Gives both branches one signature with an int status, so the caller can test the result the same
// way under either C library.
int xsi_strerror_r(int error_number, char* buffer, std::size_t size) {
#if defined(__GLIBC__)
  return __xpg_strerror_r(error_number, buffer, size);
#else
  return strerror_r(error_number, buffer, size);
#endif
}

// One row of the table below. The table's size is fixed at kErrorKindCount: a row too many fails
// to compile, but a missing row compiles, shifts the texts of the kinds after it and leaves the
// last entry, the fallback of texts_of, empty.
struct KindText {
  std::string_view name;
  std::string_view description;
};

// Indexed by ErrorKind; the order is the declaration order of the enumeration.
constexpr std::array<KindText, kErrorKindCount> kKindTexts{{
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"HostUnreachable", "host unreachable"},
    {"NetworkUnreachable", "network unreachable"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"NetworkDown", "network down"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"NotADirectory", "not a directory"},
    {"IsADirectory", "is a directory"},
    {"DirectoryNotEmpty", "directory not empty"},
    {"ReadOnlyFilesystem", "read-only filesystem"},
    {"FilesystemLoop", "filesystem loop"},
    {"StaleNetworkFileHandle", "stale network file handle"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"StorageFull", "no storage space"},
    {"NotSeekable", "seek on unseekable file"},
    {"QuotaExceeded", "quota exceeded"},
    {"FileTooLarge", "file too large"},
    {"ResourceBusy", "resource busy"},
    {"ExecutableFileBusy", "executable file busy"},
    {"Deadlock", "deadlock"},
    {"CrossesDevices", "cross-device link or rename"},
    {"TooManyLinks", "too many links"},
    {"InvalidFilename", "invalid filename"},
    {"ArgumentListTooLong", "argument list too long"},
    {"Interrupted", "operation interrupted"},
    {"Unsupported", "unsupported"},
    {"UnexpectedEof", "unexpected end of file"},
    {"OutOfMemory", "out of memory"},
    {"InProgress", "in progress"},
    {"Other", "other error"},
    {"Uncategorized", "uncategorized error"},
}};

const KindText& texts_of(ErrorKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the enumerators (only reachable through a bad cast) reads as Uncategorized.
  return index < kKindTexts.size() ? kKindTexts[index] : kKindTexts.back();
}

// Includes the terminating NUL, so at most 127 bytes of a message are kept.
constexpr std::size_t kMessageBufferSize = 128;

}  // namespace

std::string_view kind_name(ErrorKind kind) {
  return texts_of(kind).name;
}

std::string_view kind_description(ErrorKind kind) {
  return texts_of(kind).description;
}

// Several numbers can share a kind and unlisted ones fall together, so the number cannot be
// recovered from the result; IoError therefore stores the number itself and calls this when the
// kind is wanted.
ErrorKind kind_of_errno(int error_number) {
  switch (error_number) {
    case EPERM:
    case EACCES:
      return ErrorKind::PermissionDenied;
    case ENOENT:
      return ErrorKind::NotFound;
    case EINTR:
      return ErrorKind::Interrupted;
    case E2BIG:
      return ErrorKind::ArgumentListTooLong;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it is covered here, and a case label
    // of its own would be a duplicate that does not compile.
    case EAGAIN:
      return ErrorKind::WouldBlock;
    case ENOMEM:
      return ErrorKind::OutOfMemory;
    case EBUSY:
      return ErrorKind::ResourceBusy;
    case EEXIST:
      return ErrorKind::AlreadyExists;
    case EXDEV:
      return ErrorKind::CrossesDevices;
    case ENOTDIR:
      return ErrorKind::NotADirectory;
    case EISDIR:
      return ErrorKind::IsADirectory;
    case EINVAL:
      return ErrorKind::InvalidInput;
    case ETXTBSY:
      return ErrorKind::ExecutableFileBusy;
    case EFBIG:
      return ErrorKind::FileTooLarge;
    case ENOSPC:
      return ErrorKind::StorageFull;
    case ESPIPE:
      return ErrorKind::NotSeekable;
    case EROFS:
      return ErrorKind::ReadOnlyFilesystem;
    case EMLINK:
      return ErrorKind::TooManyLinks;
    case EPIPE:
      return ErrorKind::BrokenPipe;
    case EDEADLK:
      return ErrorKind::Deadlock;
    case ENAMETOOLONG:
      return ErrorKind::InvalidFilename;
    case ENOSYS:
      return ErrorKind::Unsupported;
    case ENOTEMPTY:
      return ErrorKind::DirectoryNotEmpty;
    case ELOOP:
      return ErrorKind::FilesystemLoop;
    case EADDRINUSE:
      return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL:
      return ErrorKind::AddrNotAvailable;
    case ENETDOWN:
      return ErrorKind::NetworkDown;
    case ENETUNREACH:
      return ErrorKind::NetworkUnreachable;
    case ECONNABORTED:
      return ErrorKind::ConnectionAborted;
    case ECONNRESET:
      return ErrorKind::ConnectionReset;
    case ENOTCONN:
      return ErrorKind::NotConnected;
    case ETIMEDOUT:
      return ErrorKind::TimedOut;
    case ECONNREFUSED:
      return ErrorKind::ConnectionRefused;
    case EHOSTUNREACH:
      return ErrorKind::HostUnreachable;
    case EINPROGRESS:
      return ErrorKind::InProgress;
    case ESTALE:
      return ErrorKind::StaleNetworkFileHandle;
    case EDQUOT:
      return ErrorKind::QuotaExceeded;
    // Also taken by 0. Kinds such as InvalidData, WriteZero, UnexpectedEof and Other have no case
    // above, so they arise only where an IoError is created with an explicit kind.
    default:
      return ErrorKind::Uncategorized;
  }
}

std::string system_message(int error_number) {
  std::array<char, kMessageBufferSize> buffer{};
  // A positive status (unknown number, message cut short) still leaves a usable text.
  if (xsi_strerror_r(error_number, buffer.data(), buffer.size()) < 0) {
    // Does not return, so the text below is read only after a status of zero or more.
    fatal_report("strerror_r failure");
  }
  // strnlen stops at the buffer's end even if no NUL was written. A message cut at the limit may
  // end inside a multi-byte character, which the lossy conversion turns into valid UTF-8.
  const std::string_view message(buffer.data(), strnlen(buffer.data(), buffer.size()));
  return lossy_utf8(message);
}

// Any number is accepted, including one the C library does not know. With 0, os_code() gives the
// same answer as for an error that has no number.
IoError IoError::system(int error_number) {
  return IoError(System{error_number});
}

// Keeps a view and copies nothing: the characters behind fixed_message must outlive the error and
// all its copies. String constants such as those in the header meet this; a temporary std::string
// would not.
IoError IoError::message(ErrorKind kind, std::string_view fixed_message) {
  return IoError(Message{kind, fixed_message});
}

IoError IoError::kind_only(ErrorKind kind) {
  return IoError(KindOnly{kind});
}

// Unlike message(), this owns its texts, so they may be built on the spot. The two are
// independent: inner_detail appears only in detail() and inner_text only in text().
IoError IoError::wrapped(ErrorKind kind, std::string inner_detail, std::string inner_text) {
  return IoError(Wrapped{kind, std::move(inner_detail), std::move(inner_text)});
}

ErrorKind IoError::kind() const {
  struct KindOf {
    ErrorKind operator()(const System& error) const { return kind_of_errno(error.code); }
    ErrorKind operator()(const Message& error) const { return error.kind; }
    ErrorKind operator()(const KindOnly& error) const { return error.kind; }
    ErrorKind operator()(const Wrapped& error) const { return error.kind; }
  };
  // The visitor needs an overload for each content, so adding a content to the variant fails to
  // compile here, in detail() and in text() until it is handled.
  return std::visit(KindOf{}, content_);
}

int IoError::os_code() const {
  const auto* error = std::get_if<System>(&content_);
  return error != nullptr ? error->code : 0;
}

std::string IoError::detail() const {
  struct DetailOf {
    std::string operator()(const System& error) const {
      return record_form("Os", {{"code", decimal(error.code)},
                                {"kind", kind_name(kind_of_errno(error.code))},
                                {"message", quoted(system_message(error.code))}});
    }
    std::string operator()(const Message& error) const {
      // The kind's name goes in bare, while the message is passed through quoted() because it is
      // free text.
      return record_form("Error",
                         {{"kind", kind_name(error.kind)}, {"message", quoted(error.text)}});
    }
    std::string operator()(const KindOnly& error) const {
      return tuple_form("Kind", {kind_name(error.kind)});
    }
    std::string operator()(const Wrapped& error) const {
      // inner_detail goes in without quoting, since it is expected to be in debug form already; a
      // plain text passed to wrapped() would show up without quotation marks.
      return record_form("Custom",
                         {{"kind", kind_name(error.kind)}, {"error", error.inner_detail}});
    }
  };
  return std::visit(DetailOf{}, content_);
}

// Only a system error adds its number to the plain form. The kind is not named for a message or a
// wrapped error, so a caller that needs it must ask kind() or use detail().
std::string IoError::text() const {
  struct TextOf {
    std::string operator()(const System& error) const {
      std::string out = system_message(error.code);
      out += " (os error ";
      out += decimal(error.code);
      out += ')';
      return out;
    }
    std::string operator()(const Message& error) const { return std::string(error.text); }
    std::string operator()(const KindOnly& error) const {
      // Uses the description, where detail() uses the name: OutOfMemory reads "out of memory" here
      // and Kind(OutOfMemory) there.
      return std::string(kind_description(error.kind));
    }
    std::string operator()(const Wrapped& error) const { return error.inner_text; }
  };
  return std::visit(TextOf{}, content_);
}

}  // namespace wexmoor
