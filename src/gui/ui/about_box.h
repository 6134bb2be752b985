// The about box's system lines, as pure functions of what the platform reports.
#pragma once

#include <cstdint>
#include <string>

enum class WindowingMode { Real, Standard, Enhanced };

// "486 Enhanced Mode Paged Memory"; a processor class other than 286, 386 or 486 is "80x86".
std::string EnvironmentLine(int processor_class, WindowingMode mode, bool paging);
std::string CoprocessorLine(bool present);    // "Present" / "Not Present"
std::string FreeKbLine(std::uint64_t bytes);  // "%lu KB Free" of bytes / 1024
std::string VersionLine();                    // "Version <version>"
