// Code page 866 (DOS Cyrillic) to Unicode and back, for the lab programs' console.
#pragma once
#include <cstddef>
#include <cstdint>

// Unicode code point of a CP866 byte (bytes below 80h are ASCII).
uint32_t cp866ToUnicode(uint8_t byte);

// CP866 byte of a code point; 0 when the code page has no such character.
uint8_t unicodeToCp866(uint32_t codePoint);

// Writes the UTF-8 form of one CP866 byte into out (room for 4 bytes), gives its length.
size_t cp866ToUtf8(uint8_t byte, char* out);

// Converts len CP866 bytes into out, which must hold 3 * len bytes; gives the UTF-8 length.
size_t cp866BufferToUtf8(const char* in, size_t len, char* out);
