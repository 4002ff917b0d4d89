#pragma once
// One diagnostic line on standard error. Never call from the audio thread.

#include <string>

namespace ovo {

void log_line(const std::string& text);

} // namespace ovo
