// End-to-end runs of the real binary: console lines, reports, exit status and the
// stored file, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/reader.h"
#include "helpers/case_table.h"
#include "helpers/files.h"
#include "helpers/test_names.h"
#include "run_wexmoor.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::fixture;
using test_helpers::lines_of;
using test_helpers::read_file;
using test_helpers::run_wexmoor;
using test_helpers::RunResult;
using test_helpers::StandardOutput;
using test_helpers::TemporaryDirectory;
using test_helpers::write_file;

// Each test plants files in a fresh temporary directory, starts the program there with prepared
// console answers, and compares standard output, standard error, exit status and the stored
// indefbans.yml with exact expected text. The source has to be in place before the run, because
// the answers name it by a relative path. Completed runs exit with 0 and end their output with the
// closing prompt; failed ones go through expect_fatal_report, which wants status 101 and a report
// with a trace. The parameterised suites derive from the same fixture and vary an answer or a
// source. Tests that limit memory or file size call the runner directly, since the fixture's short
// form passes no limits.
constexpr std::string_view kGreeting =
    "Welcome to Wexmoor. This program converts Corvantis indefinite bans to Ostrel's format.\n"
    "Path to Corvantis indefinite bans YAML file:\n";
// Printed after the list has been stored, so its absence from the output shows that a run stopped
// earlier.
constexpr std::string_view kClosing = "Press any key to continue...\n";

// The report: an empty line, the header with a source location, the message line,
// then the full stack trace.
void expect_fatal_report(const RunResult& result, const std::string& message_line) {
  EXPECT_EQ(result.exit_status, 101);
  const auto lines = lines_of(result.err);
  // Guards the indexing up to lines[4]. A failed ASSERT returns from this helper alone, so the
  // calling test still goes on to its own checks.
  ASSERT_GE(lines.size(), 5u) << result.err;
  EXPECT_EQ(lines[0], "");
  // regex_match has to cover the whole line. Line and column numbers are left open, so edits to
  // the program's sources don't break the tests.
  EXPECT_TRUE(std::regex_match(lines[1],
                               std::regex(R"(thread 'main' failed at src/[a-z/_]+\.cpp:\d+:\d+:)")))
      << lines[1];
  EXPECT_EQ(lines[2], message_line);
  EXPECT_EQ(lines[3], "stack backtrace:");
  // Addresses and frame names differ between builds, so just the beginning of the first entry is
  // checked.
  EXPECT_TRUE(lines[4].find("0: 0x") != std::string::npos) << lines[4];
}

// Builds the form in which the console shows the stored text: one quoted line, with line feeds,
// quotes and backslashes escaped. A stored {} with its line feed comes out as "{}\n", where the
// last two characters before the quote are a backslash and an n. Other characters pass through
// unchanged.
std::string quoted_for_console(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class DialogueTest : public ::testing::Test {
 protected:
  // The input is handed over exactly as given, so an answer needs its own line feed, and the
  // program meets the end of input after the last byte.
  RunResult run(const std::string& input, StandardOutput output = StandardOutput::Captured) {
    return run_wexmoor({directory_.path(), input, output});
  }
  fs::path at(const std::string& name) const { return directory_.path() / name; }
  // GoogleTest makes a new fixture object for each test, so no test sees another's files. Several
  // runs inside one test do share the directory.
  TemporaryDirectory directory_;
};

TEST_F(DialogueTest, ConvertsTheWorkedExampleAndStoresIt) {
  write_file(at("bans.yml"), fixture("worked_example.yml"));
  // The x is there for the closing read to take. Other tests end the input after the path, and
  // those runs complete as well.
  const auto result = run("bans.yml\nx");
  const std::string expected = fixture("worked_example.expected.yml");
  // Each record gives a Key line and then an Inserted line with its index from 0. The whole list
  // follows twice in quoted form, ahead of the closing prompt.
  EXPECT_EQ(result.out, std::string(kGreeting) +
                            "Key: String(\"alpha7\")\nInserted 0\n"
                            "Key: Integer(42)\nInserted 1\n"
                            "Key: String(\"bravo_two\")\nInserted 2\n" +
                            quoted_for_console(expected) + "\n" + quoted_for_console(expected) +
                            "\n" + std::string(kClosing));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  // A file that does not exist reads as an empty optional, which differs from any text, so a
  // missing result fails here too.
  EXPECT_EQ(read_file(at("indefbans.yml")), expected);
}

TEST_F(DialogueTest, ConvertsUnusualRecordsWithoutLosingThem) {
  write_file(at("bans.yml"), fixture("edge_records.yml"));
  const auto result = run("bans.yml\n");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const auto lines = lines_of(result.out);
  const std::vector<std::string> keys(lines.begin() + 2, lines.begin() + 12);
  // The kind of a key has to survive: the text 007 stays apart from the integer 7, and a real
  // number is shown with its written digits.
  EXPECT_EQ(keys, (std::vector<std::string>{"Key: String(\"007\")", "Inserted 0", "Key: Integer(7)",
                                            "Inserted 1", "Key: Integer(-5)", "Inserted 2",
                                            "Key: Boolean(true)", "Inserted 3",
                                            "Key: Real(\"1.5\")", "Inserted 4"}));
  EXPECT_EQ(read_file(at("indefbans.yml")), fixture("edge_records.expected.yml"));
}

// Written raw, U+2028 and U+2029 were taken for line breaks by other readers,
// and the indentation after them became part of the text. Both stand in every
// field here, at a text's start and end and beside line feeds.
TEST_F(DialogueTest, LineSeparatorsAreEscapedAndReadBackUnchanged) {
  write_file(at("bans.yml"), fixture("line_separators.yml"));
  const auto result = run("bans.yml\nx");
  const std::string expected = fixture("line_separators.expected.yml");
  EXPECT_EQ(result.out, std::string(kGreeting) +
                            "Key: String(\"\\u{2028}alpha\\n\\u{2029}beta\\u{2029}\")\n"
                            "Inserted 0\n"
                            "Key: String(\"\\u{2029}\\n\\u{2028}\")\n"
                            "Inserted 1\n" +
                            quoted_for_console(expected) + "\n" + quoted_for_console(expected) +
                            "\n" + std::string(kClosing));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  const std::string stored = read_file(at("indefbans.yml")).value_or("");
  EXPECT_EQ(stored, expected);

  // Equal bytes show how the separators were written; reading the stored text back shows that the
  // escapes give the original characters again. The ASSERT must come before the result is
  // dereferenced.
  const auto documents = read_documents(stored);
  ASSERT_TRUE(documents) << documents.error().detail();
  EXPECT_EQ(
      echo_form((*documents)[0]),
      "Hash({Integer(0): Hash({"
      "String(\"ips\"): Array([String(\"\\u{2028}\\n203.0.113.5\\u{2029}\"), "
      "String(\"198.51.100.7\\n\\u{2029}\\u{2028}\"), String(\"plain\")]), "
      "String(\"reason\"): String(\"\\u{2029}spam\\u{2028}\\nmore\\n\\u{2029}end\\u{2028}\"), "
      "String(\"users\"): Array([String(\"\\u{2028}alpha\\n\\u{2029}beta\\u{2029}\")]), "
      "String(\"uuids\"): Array([String(\"\\u{2029}0f8c\\u{2028}\\n2e6a\\u{2028}\")])}), "
      "Integer(1): Hash({"
      "String(\"ips\"): Array([String(\"\\u{2029}\")]), "
      "String(\"reason\"): String(\"\\u{2028}\\n\"), "
      "String(\"users\"): Array([String(\"\\u{2029}\\n\\u{2028}\")]), "
      "String(\"uuids\"): Array([String(\"\\u{2028}\\u{2029}\")])})})");
}

// An editor that drops the file's last newline must not add a line to the last
// reason when it is a keep block.
TEST_F(DialogueTest, KeepBlockReasonEndingTheFileWithoutANewline) {
  // The text stops right after "links" with no line feed, while the plus sign asks for all
  // trailing line breaks to be kept.
  write_file(at("bans.yml"), "alpha7:\n  uuid: 0f8c\n  reason: |+\n    spam\n    links");
  const auto result = run("bans.yml\nx");
  // The record's key becomes the single entry of users and its uuid the single entry of uuids. The
  // source has no ips, so the stored record has no such key.
  const std::string expected =
      "0:\n  reason: |\n    spam\n    links\n  users:\n  - alpha7\n  uuids:\n  - 0f8c\n";
  EXPECT_EQ(result.out, std::string(kGreeting) + "Key: String(\"alpha7\")\nInserted 0\n" +
                            quoted_for_console(expected) + "\n" + quoted_for_console(expected) +
                            "\n" + std::string(kClosing));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(at("indefbans.yml")), expected);
}

TEST_F(DialogueTest, EmptySourceMappingGivesAnEmptyList) {
  // An empty mapping is a valid source: no Key or Inserted line appears, and an empty mapping is
  // stored.
  write_file(at("bans.yml"), "{}\n");
  const auto result = run("bans.yml\n");
  EXPECT_EQ(result.out, std::string(kGreeting) + "\"{}\\n\"\n\"{}\\n\"\n" + std::string(kClosing));
  EXPECT_EQ(read_file(at("indefbans.yml")), "{}\n");
}

TEST_F(DialogueTest, AsksAgainUntilThePathExists) {
  write_file(at("bans.yml"), "{}\n");
  // The second answer holds a typed backslash and n, which are removed as a pair, and a carriage
  // return, which is dropped; the space before the pair stays, giving "still missing .yml". The
  // first answer is shown with "./" in front, a repeated one without it.
  const auto result = run("missing.yml\nstill missing \\n.yml\r\nbans.yml\n");
  EXPECT_EQ(result.out, std::string(kGreeting) +
                            "Unable to find \"./missing.yml\", please provide a valid path.\n"
                            "Unable to find \"still missing .yml\", please provide a valid path.\n"
                            "\"{}\\n\"\n\"{}\\n\"\n" +
                            std::string(kClosing));
  EXPECT_EQ(result.exit_status, 0);
}

// The label comes first in each initialiser because it belongs to the base, and it names the
// generated test.
struct PathCase : test_helpers::Row {
  // A plain C string ends at its first zero byte, so an answer containing one needs a test of its
  // own.
  const char* first_answer;
  // The path as the console prints it, with the surrounding quotes and the escapes included.
  const char* shown;
};

class PathNormalisationTest : public DialogueTest,
                              public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathNormalisationTest, ShowsTheNormalisedPath) {
  // None of the answers names an existing file, so the run goes on to fail when the input ends.
  // Just the first message after the two greeting lines matters here.
  const auto result = run(GetParam().first_answer);
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines[2],
            std::string("Unable to find ") + GetParam().shown + ", please provide a valid path.");
}

// In BackslashNPairRemoved the typed answer is a\nb\\nc. Taking out both pairs of backslash and n
// leaves ab\c, and the console doubles the remaining backslash. Carriage returns go even from the
// middle of an answer, while spaces, quotes and the tilde stay. An absolute path gets no "./".
INSTANTIATE_TEST_SUITE_P(
    Answers, PathNormalisationTest,
    ::testing::Values(PathCase{"Relative", "nope.yml\n", R"("./nope.yml")"},
                      PathCase{"Absolute", "/nope/x.yml\n", R"("/nope/x.yml")"},
                      PathCase{"CarriageReturnLineFeed", "nope.yml\r\n", R"("./nope.yml")"},
                      PathCase{"BackslashNPairRemoved", "a\\nb\\\\nc\n", R"("./ab\\c")"},
                      PathCase{"SpacesKept", " lead and trail \n", R"("./ lead and trail ")"},
                      PathCase{"CarriageReturnInside", "a\rb\n", R"("./ab")"},
                      PathCase{"QuotesAndTildeKept", "~/\"x\"'y'\n", R"("./~/\"x\"'y'")"},
                      PathCase{"NoLineFeedAtEnd", "nope", R"("./nope")"}),
    test_helpers::NameFromLabel());

TEST_F(DialogueTest, ZeroByteInAnAnswerNeverPasses) {
  // A file called "a" exists so that a path cut off at the zero byte would be found, and the
  // message expected below would not appear.
  write_file(at("a"), "{}\n");
  // The explicit length of 4 keeps the zero byte and what follows; without it the string would end
  // after the a.
  const auto result = run(std::string("a\0b\n", 4));
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Unable to find \"./a\\0b\", please provide a valid path.");
}

TEST_F(DialogueTest, EndOfInputDuringTheLoopEndsTheRun) {
  // Once the input is used up, the next answer counts as empty and is reported as not found. The
  // run then ends with the report instead of asking forever.
  const auto result = run("missing.yml\n");
  EXPECT_EQ(result.out, std::string(kGreeting) +
                            "Unable to find \"./missing.yml\", please provide a valid path.\n"
                            "Unable to find \"\", please provide a valid path.\n");
  expect_fatal_report(result, "No valid path was given before the input ended");
}

TEST_F(DialogueTest, EmptyAnswerNamesTheWorkingDirectory) {
  // No input at all and a bare line feed are both an empty first answer. It leads to the working
  // directory, which exists, so no retry is asked for and the failure comes from reading a
  // directory. An empty repeated answer is reported as not found instead.
  for (const char* input : {"", "\n"}) {
    const auto result = run(input);
    EXPECT_EQ(result.out, kGreeting);
    expect_fatal_report(result,
                        "Unable to read this file! Perhaps it's corrupt or the file was not "
                        "found.: Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }");
  }
}

TEST_F(DialogueTest, AnswerThatIsNotUtf8) {
  // The byte 0xff cannot occur anywhere in UTF-8.
  const auto result = run("bad\xff\n");
  EXPECT_EQ(result.out, kGreeting);
  expect_fatal_report(result,
                      "Unable to parse this path.: Error { kind: InvalidData, message: \"stream "
                      "did not contain valid UTF-8\" }");
}

TEST_F(DialogueTest, RetryAnswerThatIsNotUtf8) {
  // The first answer is valid but not found, which brings the bad bytes to the retry. 0xc3 opens a
  // two-byte sequence, and the line feed after it cannot complete one.
  const auto result = run("missing\nbad\xc3\n");
  expect_fatal_report(result,
                      "Unable to parse this path.: Error { kind: InvalidData, message: \"stream "
                      "did not contain valid UTF-8\" }");
}

TEST_F(DialogueTest, FileThatIsNotUtf8) {
  // The path is valid here, so the same UTF-8 error has to arrive under the message for reading
  // the file.
  write_file(at("bans.yml"), fixture("not_utf8.yml"));
  const auto result = run("bans.yml\n");
  expect_fatal_report(
      result,
      "Unable to read this file! Perhaps it's corrupt or the file was not found.: "
      "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }");
}

TEST_F(DialogueTest, LinkCountsOnlyWhenItsTargetExists) {
  fs::create_directory(at("sub"));
  // The link itself exists, but it resolves to a missing name beside it. A check that did not
  // follow links would accept this answer.
  fs::create_symlink("sub/../nowhere", at("dangling"));
  const auto result = run("dangling\n");
  EXPECT_EQ(lines_of(result.out).at(2),
            "Unable to find \"./dangling\", please provide a valid path.");
}

// One source text for bans.yml and the complete message line its report must carry.
struct ReportCase : test_helpers::Row {
  const char* source;
  const char* message_line;
};

class FailureReportTest : public DialogueTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(FailureReportTest, EndsWithTheReportAndLeavesTheOldFile) {
  // The old list is planted before the run, so finding it unchanged shows that a rejected source
  // never reaches the store.
  write_file(at("indefbans.yml"), "old content\n");
  write_file(at("bans.yml"), GetParam().source);
  const auto result = run("bans.yml\n");
  expect_fatal_report(result, GetParam().message_line);
  EXPECT_EQ(read_file(at("indefbans.yml")), "old content\n");
  EXPECT_EQ(result.out.find("Press any key"), std::string::npos);
}

// In "a: b: c" the second colon is the fifth character, which gives index 4 and column 4 counted
// from 0, while the line is counted from 1. RecordEmpty fails because a missing value is null, not
// a mapping, whereas {} is accepted as a record without fields.
INSTANTIATE_TEST_SUITE_P(
    Sources, FailureReportTest,
    ::testing::Values(
        ReportCase{"NotYaml", "a: b: c\n",
                   "This file couldn't be loaded as a YAML: ScanError { mark: Marker { index: 4, "
                   "line: 1, col: 4 }, info: \"mapping values are not allowed in this context\" }"},
        ReportCase{"NoDocument", "# only a comment\n", "Unable to load everything into a hash"},
        ReportCase{"ListAtTop", "- a\n- b\n", "Unable to load everything into a hash"},
        ReportCase{"RecordNotAMapping", "alpha: {}\nbeta: text\n", "Couldn't load key as hash"},
        ReportCase{"RecordEmpty", "alpha:\n", "Couldn't load key as hash"},
        ReportCase{"NullKey", "~: {}\n", "Couldn't load key as text"},
        ReportCase{"ListKey", "? [a]\n: {}\n", "Couldn't load key as text"},
        ReportCase{"UuidList", "alpha: {uuid: [a]}\n", "Couldn't load uuid as text"},
        ReportCase{"ReasonMapping", "alpha: {reason: {a: b}}\n", "Couldn't load reason as text"},
        ReportCase{"ReasonBadValue", "alpha: {reason: !!int x}\n", "Couldn't load reason as text"}),
    test_helpers::NameFromLabel());

TEST_F(DialogueTest, RecordLinesComeBeforeTheFailingRecord) {
  write_file(at("bans.yml"), "alpha: {}\nbeta: text\n");
  const auto result = run("bans.yml\n");
  // The Key line is printed before the record's value is checked and the Inserted line after it,
  // so beta shows the first without the second.
  EXPECT_EQ(result.out,
            std::string(kGreeting) + "Key: String(\"alpha\")\nInserted 0\nKey: String(\"beta\")\n");
}

TEST_F(DialogueTest, UnwritableOutputKeepsNoTemporaryFile) {
  write_file(at("bans.yml"), "{}\n");
  // A directory under the output's name makes the store fail after the source has been converted.
  fs::create_directory(at("indefbans.yml"));
  const auto result = run("bans.yml\n");
  expect_fatal_report(
      result,
      "Unable to write to file: Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }");
  // The two entries are bans.yml and the directory indefbans.yml; a leftover temporary would be a
  // third.
  EXPECT_EQ(test_helpers::entries_in(directory_.path()), 2u);
}

TEST_F(DialogueTest, WritesIntoADeviceBehindTheOutputLinkAndKeepsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  write_file(at("bans.yml"), fixture("worked_example.yml"));
  // A private node of the null device, never the system's own.
  ASSERT_EQ(::mknod(at("device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  fs::create_symlink("device", at("indefbans.yml"));
  const auto result = run("bans.yml\n");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Putting a regular file in place of the link or of the node would break one of these two
  // checks.
  EXPECT_TRUE(fs::is_symlink(at("indefbans.yml")));
  EXPECT_TRUE(fs::is_character_file(at("device")));
  // The three entries are bans.yml, the device node and the link.
  EXPECT_EQ(test_helpers::entries_in(directory_.path()), 3u) << "a temporary was left";
}

// Running out of memory while the tree is built ends the run with the report,
// and the old output stays as it was.
TEST_F(DialogueTest, RunningOutOfMemoryEndsWithTheReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer needs far more address space than the limit";
#else
  std::string source;
  // A record takes about 119 bytes, so 300000 of them make up the source size given below.
  for (int i = 0; i < 300000; ++i) {
    source += "user" + std::to_string(i) +
              ": {uuid: 0f8c2e6a-1b2d-4c3e-9f4a-5b6c7d8e9f01, ips: [203.0.113.5, "
              "198.51.100.7], reason: spam and more spam}\n";
  }
  write_file(at("bans.yml"), source);
  write_file(at("indefbans.yml"), "old\n");
  // Room to start and read the 36 MB source, not to build its tree.
  const auto result = run_wexmoor(
      {directory_.path(), "bans.yml\n", StandardOutput::Captured, std::uint64_t{120} << 20});
  // The limit of 120 << 20 bytes is 120 MiB of address space. The report itself has to be produced
  // under that same limit.
  expect_fatal_report(result, "Ran out of memory");
  EXPECT_EQ(read_file(at("indefbans.yml")), "old\n");
  EXPECT_EQ(test_helpers::entries_in(directory_.path()), 2u);
#endif
}

TEST_F(DialogueTest, ClosedStandardOutputStillCompletes) {
  write_file(at("bans.yml"), fixture("worked_example.yml"));
  // A closed standard output is no failure: the list is still stored and nothing is reported,
  // unlike the full device and the vanished reader in the next two tests.
  const auto result = run("bans.yml\n", StandardOutput::Closed);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(at("indefbans.yml")), fixture("worked_example.expected.yml"));
}

TEST_F(DialogueTest, FullStandardOutputEndsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  // With empty input a working console would lead to the "Is a directory" report, so the message
  // below shows that printing the greeting failed first.
  const auto result = run("", StandardOutput::DeviceFull);
  expect_fatal_report(result, "failed printing to stdout: No space left on device (os error 28)");
}

TEST_F(DialogueTest, StandardOutputReaderGoneEndsTheRun) {
  // The helper's check for status 101 also proves that the broken pipe came back as a write error
  // and that SIGPIPE did not kill the process.
  const auto result = run("", StandardOutput::ReaderGone);
  expect_fatal_report(result, "failed printing to stdout: Broken pipe (os error 32)");
}

// Under a file-size limit (ulimit -f) the store's writes fail, the first one
// short and the next with EFBIG: the run ends with the report instead of being
// killed by SIGXFSZ, and the old file stays, with no temporary beside it.
// Standard output goes into a pipe, which the limit does not reach.
TEST_F(DialogueTest, FileSizeLimitEndsTheStoreWithTheReport) {
  // 64 << 10 is 65536 bytes.
  constexpr std::uint64_t kLimit = 64 << 10;
  std::string source;
  std::string key_lines;
  std::string expected;
  // The stored text grows past twice the limit, 131072 bytes, so the store is certain to run into
  // it. Source, console lines and stored text are built from the same index and stay in step.
  for (int i = 0; expected.size() <= 2 * kLimit; ++i) {
    const std::string user = "user" + std::to_string(i);
    source += user + ": {}\n";
    key_lines += "Key: String(\"" + user + "\")\nInserted " + std::to_string(i) + "\n";
    expected += std::to_string(i) + ":\n  users:\n  - " + user + "\n";
  }
  // The test process writes the source itself, so the limit given to the run does not apply here.
  write_file(at("bans.yml"), source);
  write_file(at("indefbans.yml"), "old\n");
  const auto result = run_wexmoor({.directory = directory_.path(),
                                   .input = "bans.yml\n",
                                   .output = StandardOutput::Piped,
                                   .file_size_limit = kLimit});
  expect_fatal_report(result,
                      "Unable to write to file: Os { code: 27, kind: FileTooLarge, message: \"File "
                      "too large\" }");
  // Both copies of the list are there but the closing prompt is not, which places the store
  // between them.
  EXPECT_EQ(result.out, std::string(kGreeting) + key_lines + quoted_for_console(expected) + "\n" +
                            quoted_for_console(expected) + "\n");
  EXPECT_EQ(read_file(at("indefbans.yml")), "old\n");
  EXPECT_EQ(test_helpers::entries_in(directory_.path()), 2u) << "a temporary was left";
}

// Standard output into a file past the limit: the first write short, the next
// refused, and the report names the refusal.
TEST_F(DialogueTest, StandardOutputPastTheFileSizeLimitEndsTheRun) {
  constexpr std::uint64_t kLimit = 100;
  // The greeting has to be longer than the limit, or its write would succeed and the run would go
  // on.
  ASSERT_LT(kLimit, kGreeting.size());
  const auto result = run_wexmoor({.directory = directory_.path(),
                                   .input = "",
                                   .output = StandardOutput::Captured,
                                   .file_size_limit = kLimit});
  expect_fatal_report(result, "failed printing to stdout: File too large (os error 27)");
  // The bytes accepted by the short write remain in the file. The first greeting line takes 88
  // bytes, so the cut falls 12 bytes into the second, after "Path to Corv".
  EXPECT_EQ(result.out, kGreeting.substr(0, kLimit));
}

TEST_F(DialogueTest, ReplacesAnExistingFileThroughItsLinkAndKeepsItsMode) {
  fs::create_directory(at("real"));
  write_file(at("real/target.yml"), "old\n");
  ::chmod(at("real/target.yml").c_str(), 0640);
  // The link's target is relative to the directory holding the link, and it lies in another
  // directory than the link.
  fs::create_symlink("real/target.yml", at("indefbans.yml"));
  write_file(at("bans.yml"), "{}\n");
  const auto result = run("bans.yml\n");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(at("indefbans.yml")));
  // The new text must arrive in the target, while the check above shows that the link was not
  // replaced by a file.
  EXPECT_EQ(read_file(at("real/target.yml")), "{}\n");
  struct stat status {};
  ASSERT_EQ(::stat(at("real/target.yml").c_str(), &status), 0);
  // The mask drops the file type from st_mode and keeps the permission bits together with the
  // set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // A temporary left beside the target would be a second entry in this directory.
  EXPECT_EQ(test_helpers::entries_in(at("real")), 1u);
}

TEST_F(DialogueTest, ClosingReadTakesTheByteAfterTheAnswer) {
  write_file(at("bans.yml"), "{}\n");
  // The closing read takes one byte of the second line; the rest is never read.
  for (const char* input : {"bans.yml\nyes\n", "bans.yml\n", "bans.yml"}) {
    // The runs share one directory, so the second and third also store over the list left by the
    // one before. The last input has neither a line feed nor a byte for the closing read.
    const auto result = run(input);
    EXPECT_EQ(result.exit_status, 0) << input;
    EXPECT_TRUE(result.out.ends_with(kClosing));
  }
}

}  // namespace
}  // namespace wexmoor
