// Session files of any content: a refused file names itself and a line; an accepted one writes
// back to a text that reads back to the same text, and opens into a session.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/session_commands.h"
#include "fuzz_session.h"
#include "io/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  SessionImage image;
  try {
    image = parseSessionText(content, "fuzz.tvs");
  } catch (const SessionFileError& e) {
    fuzz::check(std::string(e.what()).rfind("fuzz.tvs, line ", 0) == 0);
    return 0;
  }
  const std::string written = writeSessionText(image);
  const std::string again = writeSessionText(parseSessionText(written, "again.tvs"));
  fuzz::check(written == again);
  fuzz::FuzzSession f;
  fuzz::check(f.session.guarded([&] { restoreSession(f.session, image); }));
  return 0;
}
