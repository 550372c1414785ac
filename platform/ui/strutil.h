// String and file-name helpers of the user-interface units, and the date and
// time pictures used in printed headers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

std::string upperCase(std::string_view s);
std::string trimBlanks(std::string_view s);
std::string padRight(std::string_view s, size_t width);  // blanks up to width, never cut

// DOS file names. Both "\" and "/" separate directories (the host's "/" is the
// platform's "\").
bool isPathSeparator(char c);
// Position of the extension's "." (0-based), or npos when the last component has none.
size_t extensionDot(std::string_view name);
// The name with its extension replaced by ext; without one, "." and ext are appended.
std::string forceExtension(std::string_view name, std::string_view ext);
// Directory part including its final separator (or drive "C:"), empty when none.
std::string directoryPart(std::string_view name);
std::string fileNamePart(std::string_view name);
bool hasWildcards(std::string_view name);

// The screen byte shown as '…' (the code page's no-break space, 0xFF, which
// the presenter draws as an ellipsis): it leads a name cut to its field.
constexpr uint8_t ellipsisCell = 0xFF;
// A name shown in a field of width cells: whole when it fits, else its end
// led by the ellipsis.
std::string fitNameToField(std::string_view shown, size_t width);

// Host directory to the platform's DOS form: "/usr/bin" -> "C:\usr\bin".
std::string hostDirToDos(std::string_view hostDir);

// Pictures: "mm/dd/yyyy" and "hh:mm" style; letters m d y h n(minutes) s are
// replaced by zero-filled digits of the given time, everything else is kept.
// In a time picture "mm" means minutes (after "hh").
std::string datePicture(std::string_view picture, int year, int month, int day);
std::string timePicture(std::string_view picture, int hour, int minute, int second);
void currentDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second);
