/*
 * Runs a composer over the text to build its document trees, and renders a read fault as text.
 */
#include "documents/reader.h"

#include <string>

#include "diagnostics/text_forms.h"
#include "documents/reading/composer.h"

namespace wexmoor {

std::string ReaderError::detail() const {
  const std::string marker = record_form(
      "Marker",
      {{"index", decimal(mark.index)}, {"line", decimal(mark.line)}, {"col", decimal(mark.col)}});
  // The marker goes in unquoted, as a nested record; only the info is quoted.
  return record_form("ScanError", {{"mark", marker}, {"info", quoted(info)}});
}

std::expected<std::vector<Node>, ReaderError> read_documents(std::string_view text,
                                                             StageMemory memory,
                                                             PassedInput passed) {
  reading::Composer composer(text, reading::Composer::BlockLines::Taken, memory, passed);
  // On a fault run() returns the error alone, so documents already completed are dropped.
  return composer.run();
}

}  // namespace wexmoor
