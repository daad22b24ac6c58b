// One debug line of a setup step that did nothing for an entry: what and
// why, through OutputDebugStringW (the machine's debug journal).
#ifndef UI64_SETUP_INST_LOG_H_
#define UI64_SETUP_INST_LOG_H_

// printf-style; the line starts with "TAVO setup: ".
void InstLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // UI64_SETUP_INST_LOG_H_
