#include "io/channel_file.h"

#include <charconv>
#include <cmath>

#include "io/files.h"

namespace tarvex {
namespace {

bool separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

std::string shown(std::string_view token) {
  std::string out;
  for (const char c : token.substr(0, 30)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (token.size() > 30) out += "...";
  return out;
}

}  // namespace

ChannelRead readChannelText(std::string_view content, std::size_t maxPoints) {
  ChannelRead r;
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  long long lineNo = 0;
  std::size_t pos = 0;
  const auto stop = [&](const std::string& why) {
    r.ok = false;
    r.line = lineNo;
    r.reason = "line " + std::to_string(lineNo) + ": " + why;
  };
  while (pos < content.size()) {
    const std::size_t end = std::min(content.find('\n', pos), content.size());
    const std::string_view line = content.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    std::vector<double> values;
    std::size_t i = 0;
    bool bad = false;
    while (i < line.size()) {
      while (i < line.size() && separator(line[i]))
        ++i;
      if (i >= line.size()) break;
      if (line[i] == ';' || line[i] == '#') break;  // a comment to the end of the line
      std::size_t j = i;
      while (j < line.size() && !separator(line[j]) && line[j] != ';' && line[j] != '#')
        ++j;
      std::string_view token = line.substr(i, j - i);
      if (!token.empty() && token[0] == '+') token.remove_prefix(1);
      double v = 0.0;
      const auto res = std::from_chars(token.data(), token.data() + token.size(), v);
      if (token.empty() || res.ec != std::errc{} || res.ptr != token.data() + token.size() ||
          !std::isfinite(v)) {
        std::string why = "\"";
        why += shown(line.substr(i, j - i));
        why += "\" is no number";
        stop(why);
        bad = true;
        break;
      }
      values.push_back(v);
      i = j;
    }
    if (bad) break;
    if (values.empty()) continue;
    if (values.size() > 2) {
      stop(std::to_string(values.size()) + " numbers (one count, or a channel and its count)");
      break;
    }
    if (r.columns == 0) r.columns = static_cast<int>(values.size());
    if (static_cast<int>(values.size()) != r.columns) {
      stop(std::to_string(values.size()) + (values.size() == 1 ? " number" : " numbers") +
           " where the lines before have " + std::to_string(r.columns));
      break;
    }
    if (r.counts.size() >= maxPoints) {
      stop("more than " + std::to_string(maxPoints) + " channels");
      break;
    }
    const double channel = r.columns == 2 ? values[0] : static_cast<double>(r.counts.size());
    if (!r.channels.empty() && channel <= r.channels.back()) {
      std::string why = "channel ";
      why += formatG6(channel);
      why += " does not follow the channel before it";
      stop(why);
      break;
    }
    r.channels.push_back(channel);
    r.counts.push_back(values.back());
  }
  return r;
}

std::string calibrationFault(const ChannelCalibration& cal, double first, double last) {
  const auto [a, b, c] = cal;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
    return "the calibration is no set of numbers";
  }
  // dE/dchannel = b + 2c*channel must stay positive over the channels read (it is linear in
  // the channel: its ends decide).
  if (b <= 0.0 || b + 2.0 * c * first <= 0.0 || b + 2.0 * c * last <= 0.0) {
    return "the energy must grow with the channel (b > 0, and b + 2c*channel > 0)";
  }
  return {};
}

}  // namespace tarvex
