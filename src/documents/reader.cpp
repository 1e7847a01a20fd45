/*
 * Runs a Composer over the text for both entry points and passes on its trees or its error, which
 * can render itself as a record with the marker nested inside.
 */
#include "documents/reader.h"

#include <string>
#include <utility>

#include "diagnostics/text_forms.h"
#include "documents/reading/composer.h"

namespace wexmoor {

std::string ReaderError::detail() const {
  const std::string marker = record_form(
      "Marker",
      {{"index", decimal(mark.index)}, {"line", decimal(mark.line)}, {"col", decimal(mark.col)}});
  return record_form("ScanError", {{"mark", marker}, {"info", quoted(info)}});
}

std::expected<std::vector<Node>, ReaderError> read_documents(std::string_view text) {
  reading::Composer composer(text);
  return composer.run();
}

std::expected<std::vector<Node>, ReaderError> read_documents_releasing(PlannedText&& text,
                                                                       MemoryPlan& plan) {
  // Declared before the composer, which is given both a view of this text and its address, so that
  // it is destroyed after it.
  PlannedText source = std::move(text);
  reading::Composer composer(source.view(), reading::Composer::PlainLines::Taken, {&plan, &source});
  return composer.run();
}

}  // namespace wexmoor
