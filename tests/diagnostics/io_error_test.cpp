/*
 * Pins the exact strings and classifications that the I/O error code gives out. The kinds come
 * first, walked by their integer values: names, descriptions and the mapping from system error
 * numbers. The C library's message text follows, and the last tests join these, since an error
 * built from a number shows its code, its kind and its message in one string. The expected numbers
 * and messages are those of Linux with glibc, so the tests hold only there.
 */
#include "diagnostics/io_error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.h"

namespace wexmoor {
namespace {

// Lets loops walk the enum by position. This works only while the enumerators are numbered from
// zero without gaps, because the cast itself checks nothing.
ErrorKind kind_at(int index) {
  return static_cast<ErrorKind>(index);
}

TEST(ErrorKind, NamesInDeclarationOrder) {
  // The position in this list is the enumerator's value: index 0 is NotFound and index 41 is
  // Uncategorized. A kind inserted in the middle shifts all later ones, so it has to be added at
  // the same place here.
  const std::vector<std::string_view> names = {
      "NotFound",
      "PermissionDenied",
      "ConnectionRefused",
      "ConnectionReset",
      "HostUnreachable",
      "NetworkUnreachable",
      "ConnectionAborted",
      "NotConnected",
      "AddrInUse",
      "AddrNotAvailable",
      "NetworkDown",
      "BrokenPipe",
      "AlreadyExists",
      "WouldBlock",
      "NotADirectory",
      "IsADirectory",
      "DirectoryNotEmpty",
      "ReadOnlyFilesystem",
      "FilesystemLoop",
      "StaleNetworkFileHandle",
      "InvalidInput",
      "InvalidData",
      "TimedOut",
      "WriteZero",
      "StorageFull",
      "NotSeekable",
      "QuotaExceeded",
      "FileTooLarge",
      "ResourceBusy",
      "ExecutableFileBusy",
      "Deadlock",
      "CrossesDevices",
      "TooManyLinks",
      "InvalidFilename",
      "ArgumentListTooLong",
      "Interrupted",
      "Unsupported",
      "UnexpectedEof",
      "OutOfMemory",
      "InProgress",
      "Other",
      "Uncategorized",
  };
  // Fatal on purpose: if the enum had more kinds than the list, the loop below would read past the
  // end of names.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kErrorKindCount));
  for (int index = 0; index < kErrorKindCount; ++index) {
    EXPECT_EQ(kind_name(kind_at(index)), names[index]) << index;
  }
  // The loop compares by number only; this line ties the last name to the enumerator as the code
  // spells it.
  EXPECT_EQ(kind_name(ErrorKind::Uncategorized), "Uncategorized");
}

TEST(ErrorKind, DescriptionsAreDistinctLowerCasePhrases) {
  EXPECT_EQ(kind_description(ErrorKind::NotFound), "entity not found");
  EXPECT_EQ(kind_description(ErrorKind::OutOfMemory), "out of memory");
  std::set<std::string_view> seen;
  for (int index = 0; index < kErrorKindCount; ++index) {
    const std::string_view description = kind_description(kind_at(index));
    EXPECT_FALSE(description.empty()) << index;
    // The cast matters because std::isupper is undefined for negative values other than EOF, which
    // a plain char can hold.
    for (char c : description) {
      EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << description;
    }
    // insert() reports false in second when an equal phrase is already present, so two kinds
    // sharing a description fail here. The set keeps views, not copies, so the phrases must
    // outlive the iteration that fetched them.
    EXPECT_TRUE(seen.insert(description).second) << description;
  }
}

TEST(ErrorKind, OfErrorNumber) {
  // Several numbers may share a kind: 1 and 13 both give PermissionDenied. Number 5 has no row, so
  // the loop below expects Uncategorized for it.
  const std::map<int, ErrorKind> table = {
      {1, ErrorKind::PermissionDenied},
      {2, ErrorKind::NotFound},
      {4, ErrorKind::Interrupted},
      {7, ErrorKind::ArgumentListTooLong},
      {11, ErrorKind::WouldBlock},
      {12, ErrorKind::OutOfMemory},
      {13, ErrorKind::PermissionDenied},
      {16, ErrorKind::ResourceBusy},
      {17, ErrorKind::AlreadyExists},
      {18, ErrorKind::CrossesDevices},
      {20, ErrorKind::NotADirectory},
      {21, ErrorKind::IsADirectory},
      {22, ErrorKind::InvalidInput},
      {26, ErrorKind::ExecutableFileBusy},
      {27, ErrorKind::FileTooLarge},
      {28, ErrorKind::StorageFull},
      {29, ErrorKind::NotSeekable},
      {30, ErrorKind::ReadOnlyFilesystem},
      {31, ErrorKind::TooManyLinks},
      {32, ErrorKind::BrokenPipe},
      {35, ErrorKind::Deadlock},
      {36, ErrorKind::InvalidFilename},
      {38, ErrorKind::Unsupported},
      {39, ErrorKind::DirectoryNotEmpty},
      {40, ErrorKind::FilesystemLoop},
      {98, ErrorKind::AddrInUse},
      {99, ErrorKind::AddrNotAvailable},
      {100, ErrorKind::NetworkDown},
      {101, ErrorKind::NetworkUnreachable},
      {103, ErrorKind::ConnectionAborted},
      {104, ErrorKind::ConnectionReset},
      {107, ErrorKind::NotConnected},
      {110, ErrorKind::TimedOut},
      {111, ErrorKind::ConnectionRefused},
      {113, ErrorKind::HostUnreachable},
      {115, ErrorKind::InProgress},
      {116, ErrorKind::StaleNetworkFileHandle},
      {122, ErrorKind::QuotaExceeded},
  };
  // Every number outside the table, zero and negatives included, is Uncategorized.
  for (int number = -3; number <= 300; ++number) {
    const auto row = table.find(number);
    const ErrorKind expected = row != table.end() ? row->second : ErrorKind::Uncategorized;
    // Comparing names rather than enumerators makes a failure print words. Nothing is lost, since
    // the names are checked to be different for each kind above.
    EXPECT_EQ(kind_name(kind_of_errno(number)), kind_name(expected)) << number;
  }
  EXPECT_EQ(kind_of_errno(4242), ErrorKind::Uncategorized);
}

TEST(SystemMessage, IsTheCLibraryText) {
  // The wording is that of the default "C" locale. A number without a message is not a failure:
  // its value, sign included, is put into the text, as with -1.
  EXPECT_EQ(system_message(2), "No such file or directory");
  EXPECT_EQ(system_message(32), "Broken pipe");
  EXPECT_EQ(system_message(4242), "Unknown error 4242");
  EXPECT_EQ(system_message(-1), "Unknown error -1");
  // The range takes in 0 and numbers that Linux leaves unassigned, such as 41, so the fallback
  // text is covered as well.
  for (int number = 0; number < 200; ++number) {
    const std::string message = system_message(number);
    EXPECT_FALSE(message.empty()) << number;
    EXPECT_TRUE(is_valid_utf8(message)) << number;
  }
}

struct FormsCase {
  const char* what;
  IoError error;
  std::string detail;
  std::string text;
};

TEST(IoError, DetailAndText) {
  // Each way of building an error has its own detail form: system() gives Os with the number,
  // message() gives Error, kind_only() gives Kind(...) and wrapped() gives Custom. For system(21)
  // the kind is looked up from the number and the text ends in "(os error 21)". With kind_only()
  // the text falls back to the kind's description. With wrapped() the second argument goes into
  // the detail as it stands, unquoted, and the third becomes the text.
  const std::vector<FormsCase> cases = {
      {"not found", IoError::system(2),
       R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })",
       "No such file or directory (os error 2)"},
      {"directory read as a file", IoError::system(21),
       R"(Os { code: 21, kind: IsADirectory, message: "Is a directory" })",
       "Is a directory (os error 21)"},
      {"uncategorized number", IoError::system(5),
       R"(Os { code: 5, kind: Uncategorized, message: "Input/output error" })",
       "Input/output error (os error 5)"},
      {"unknown number", IoError::system(4242),
       R"(Os { code: 4242, kind: Uncategorized, message: "Unknown error 4242" })",
       "Unknown error 4242 (os error 4242)"},
      {"broken pipe", IoError::system(32),
       R"(Os { code: 32, kind: BrokenPipe, message: "Broken pipe" })", "Broken pipe (os error 32)"},
      {"invalid UTF-8", IoError::message(ErrorKind::InvalidData, kInvalidUtf8Message),
       R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })",
       "stream did not contain valid UTF-8"},
      {"write zero", IoError::message(ErrorKind::WriteZero, kWriteWholeBufferMessage),
       R"(Error { kind: WriteZero, message: "failed to write whole buffer" })",
       "failed to write whole buffer"},
      {"kind only", IoError::kind_only(ErrorKind::OutOfMemory), "Kind(OutOfMemory)",
       "out of memory"},
      {"kind only, not found", IoError::kind_only(ErrorKind::NotFound), "Kind(NotFound)",
       "entity not found"},
      {"wrapped", IoError::wrapped(ErrorKind::Other, "Inner { n: 1 }", "inner \"text\""),
       "Custom { kind: Other, error: Inner { n: 1 } }", "inner \"text\""},
  };
  for (const FormsCase& c : cases) {
    EXPECT_EQ(c.error.detail(), c.detail) << c.what;
    EXPECT_EQ(c.error.text(), c.text) << c.what;
  }
}

TEST(IoError, KindAndCode) {
  EXPECT_EQ(IoError::system(21).kind(), ErrorKind::IsADirectory);
  EXPECT_EQ(IoError::system(21).os_code(), 21);
  // Zero gets no special treatment; it has no kind of its own and falls through to Uncategorized.
  EXPECT_EQ(IoError::system(0).kind(), ErrorKind::Uncategorized);
  EXPECT_EQ(IoError::message(ErrorKind::InvalidInput, kNulInFileNameMessage).kind(),
            ErrorKind::InvalidInput);
  // An error that was not built from a system number reports 0 as its code.
  EXPECT_EQ(IoError::message(ErrorKind::InvalidInput, kNulInFileNameMessage).os_code(), 0);
  EXPECT_EQ(IoError::kind_only(ErrorKind::OutOfMemory).os_code(), 0);
  EXPECT_EQ(IoError::wrapped(ErrorKind::TimedOut, "x", "y").kind(), ErrorKind::TimedOut);
}

}  // namespace
}  // namespace wexmoor
